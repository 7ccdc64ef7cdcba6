#ifndef TESTS_SUPPORT_SCREENSHOT_H
#define TESTS_SUPPORT_SCREENSHOT_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The whole X display of the test session, read from the screen's pixels as ImageMagick's
// import takes them, kept as <name>.png in a Linux folder (made when missing) and read back
// for the test to check. (xwd composes its picture window by window and shows a window that
// lies wholly inside another one of the same Wine process, such as a menu over the dialog,
// as black.)
struct Screenshot
{
    int width = 0;
    int height = 0;
    // 0xRRGGBB, row by row from the top.
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // How many different colours the rectangle holds (clipped to the image).
    std::size_t ColoursIn(const RECT& rect) const;
    // How many of the rectangle's pixels (clipped to the image) have the colour.
    std::size_t PixelsOf(const RECT& rect, std::uint32_t rgb) const;
};

// The 0xRRGGBB form of a GDI colour.
std::uint32_t RgbOf(COLORREF colour);

// False when the capture or the conversion failed, or the picture cannot be read back.
bool TakeScreenshot(const std::string& folder, const std::string& name, Screenshot& shot);

#endif
