/*
 * TakeScreenshot has ImageMagick's import grab the root X window as an 8-bit PPM inside a
 * UnixProcess shell folder and convert it to a PNG in the given folder. It then reads the PPM back
 * through ReadPpm into Screenshot's packed pixels. ColoursIn and PixelsOf scan a rectangle clipped
 * to the image through At.
 */
#include "tests/support/screenshot.h"

#include "tests/support/unix_process.h"

#include <limits>
#include <set>
#include <sstream>

namespace {

// The next number of a PPM header, after blanks and comment lines.
long HeaderNumber(std::istream& in)
{
    in >> std::ws;
    // Comment lines may stand before any of the header numbers.
    while (in.peek() == '#') {
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        in >> std::ws;
    }
    long number = 0;
    in >> number;
    return number;
}

// A binary PPM (P6) with one byte per sample, as ImageMagick writes it.
bool ReadPpm(const std::string& data, Screenshot& shot)
{
    std::istringstream in(data);
    std::string magic;
    in >> magic;
    const long width = HeaderNumber(in);
    const long height = HeaderNumber(in);
    const long maximum = HeaderNumber(in);
    // One blank ends the header.
    in.get();
    // A header number that fails to parse leaves the stream failed or gives 0, and either case is
    // rejected here. Only 255 is accepted as the maximum, because each sample is read as one byte.
    if (!in || magic != "P6" || width <= 0 || height <= 0 || maximum != 255) {
        return false;
    }
    // After the single blank, the stream position is the offset of the first pixel byte.
    std::size_t at = static_cast<std::size_t>(in.tellg());
    // The pixel data must be whole; a 2×3 image needs 18 bytes after the header.
    if (data.size() < at + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return false;
    }
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::uint32_t& pixel : shot.pixels) {
        const auto* rgb = reinterpret_cast<const unsigned char*>(&data[at]);
        // Samples 0x12, 0x34, 0x56 pack to 0x123456.
        pixel = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
        at += 3;
    }
    return true;
}

} // namespace

std::size_t Screenshot::ColoursIn(const RECT& rect) const
{
    std::set<std::uint32_t> colours;
    // Negative edges are clamped to 0 and far edges to the image size; an empty or inverted
    // rectangle gives 0.
    for (int y = rect.top < 0 ? 0 : rect.top; y < rect.bottom && y < height; ++y) {
        for (int x = rect.left < 0 ? 0 : rect.left; x < rect.right && x < width; ++x) {
            colours.insert(At(x, y));
        }
    }
    return colours.size();
}

std::size_t Screenshot::PixelsOf(const RECT& rect, std::uint32_t rgb) const
{
    std::size_t count = 0;
    for (int y = rect.top < 0 ? 0 : rect.top; y < rect.bottom && y < height; ++y) {
        for (int x = rect.left < 0 ? 0 : rect.left; x < rect.right && x < width; ++x) {
            count += At(x, y) == rgb ? 1 : 0;
        }
    }
    return count;
}

std::uint32_t RgbOf(COLORREF colour)
{
    // COLORREF keeps red in its low byte, so the channels are reordered: RGB(0x12, 0x34, 0x56)
    // becomes 0x123456.
    return std::uint32_t{GetRValue(colour)} << 16 | std::uint32_t{GetGValue(colour)} << 8 | GetBValue(colour);
}

bool TakeScreenshot(const std::string& folder, const std::string& name, Screenshot& shot)
{
    // The raw picture stays in the shell's own folder, which goes with it.
    UnixProcess shell;
    const std::string raw = shell.Folder() + "/screen.ppm";
    const std::string png = folder + "/" + name + ".png";
    // The && chain runs each step only after the one before has succeeded, so a failed capture
    // makes no PNG.
    if (!shell.Run("mkdir -p '" + folder +
                   "' && import -silent -window root -display \"$DISPLAY\" -depth 8 'ppm:" + raw +
                   "' && convert '" + raw + "' '" + png + "'")) {
        return false;
    }
    // The name is relative to the shell's folder, which is the same file as raw.
    return ReadPpm(shell.ReadFile("screen.ppm"), shot);
}
