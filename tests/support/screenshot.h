#ifndef TESTS_SUPPORT_SCREENSHOT_H
#define TESTS_SUPPORT_SCREENSHOT_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The whole X display of the test session, as xwd takes it, kept as <name>.xwd and
// <name>.png in a Linux folder (made when missing) and read back for the test to check.
struct Screenshot
{
    int width = 0;
    int height = 0;
    // 0xRRGGBB, row by row from the top.
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // How many different colours the rectangle holds (clipped to the image).
    std::size_t ColoursIn(const RECT& rect) const;
};

// False when xwd or the conversion failed, or the file cannot be read as a 24- or 32-bit
// true-colour image.
bool TakeScreenshot(const std::string& folder, const std::string& name, Screenshot& shot);

#endif
