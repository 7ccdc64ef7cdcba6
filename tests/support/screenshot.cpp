#include "tests/support/screenshot.h"

#include "tests/support/program_folder.h"
#include "tests/support/unix_process.h"

#include <fstream>
#include <set>

namespace {

// The fields of an XWD file header (X11 XWDFileHeader), each 32 bits, most significant
// byte first.
enum HeaderField
{
    kHeaderSize = 0,
    kPixmapFormat = 2,
    kPixmapWidth = 4,
    kPixmapHeight = 5,
    kByteOrder = 7,
    kBitsPerPixel = 11,
    kBytesPerLine = 12,
    kRedMask = 14,
    kGreenMask = 15,
    kBlueMask = 16,
    kColourCount = 19,
    kFieldCount = 25
};
const std::uint32_t kZPixmap = 2;
const std::size_t kColourEntrySize = 12;

std::uint32_t BigEndian(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

int Shift(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

bool ReadXwd(const std::wstring& path, Screenshot& shot)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    if (data.size() < kFieldCount * 4) {
        return false;
    }
    std::uint32_t header[kFieldCount];
    for (int field = 0; field < kFieldCount; ++field) {
        header[field] = BigEndian(&data[static_cast<std::size_t>(field) * 4]);
    }
    const std::uint32_t bits = header[kBitsPerPixel];
    if (header[kPixmapFormat] != kZPixmap || (bits != 24 && bits != 32)) {
        return false;
    }
    shot.width = static_cast<int>(header[kPixmapWidth]);
    shot.height = static_cast<int>(header[kPixmapHeight]);
    const std::size_t start = header[kHeaderSize] + header[kColourCount] * kColourEntrySize;
    const std::size_t line = header[kBytesPerLine];
    if (data.size() < start + line * static_cast<std::size_t>(shot.height)) {
        return false;
    }
    const std::uint32_t masks[3] = {header[kRedMask], header[kGreenMask], header[kBlueMask]};
    const bool mostSignificantFirst = header[kByteOrder] == 1;
    const std::size_t pixelBytes = bits / 8;
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char* pixel = &data[start + y * line + x * pixelBytes];
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < pixelBytes; ++i) {
                const std::size_t index = mostSignificantFirst ? i : pixelBytes - 1 - i;
                value = (value << 8) | pixel[index];
            }
            std::uint32_t rgb = 0;
            for (std::uint32_t mask : masks) {
                rgb = (rgb << 8) | (((value & mask) >> Shift(mask)) & 0xFF);
            }
            shot.pixels[static_cast<std::size_t>(y) * shot.width + x] = rgb;
        }
    }
    return true;
}

} // namespace

std::size_t Screenshot::ColoursIn(const RECT& rect) const
{
    std::set<std::uint32_t> colours;
    for (int y = rect.top < 0 ? 0 : rect.top; y < rect.bottom && y < height; ++y) {
        for (int x = rect.left < 0 ? 0 : rect.left; x < rect.right && x < width; ++x) {
            colours.insert(At(x, y));
        }
    }
    return colours.size();
}

bool TakeScreenshot(const std::string& folder, const std::string& name, Screenshot& shot)
{
    const std::string xwd = folder + "/" + name + ".xwd";
    const std::string png = folder + "/" + name + ".png";
    UnixProcess shell;
    if (!shell.Run("mkdir -p '" + folder + "' && xwd -root -silent -display \"$DISPLAY\" -out '" + xwd +
                   "' && convert 'xwd:" + xwd + "' '" + png + "'")) {
        return false;
    }
    return ReadXwd(HostPath(xwd.c_str()), shot);
}
