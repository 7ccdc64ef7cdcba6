/*
 * Loads the monitor icon and the state-bullet strip from this program's own resources, then checks
 * how they are stored and how they look once drawn. Canvas gives each drawing test a fresh white
 * 32-bit DIB section whose pixels can be read back directly, so a pixel that stays white shows
 * where nothing was painted. HueOf sorts a pixel into one of four bullet colours by which channels
 * dominate. kBulletHues gives the colour expected for each 16-pixel cell, in order. The bullet
 * tests read the raw bitmap bytes, compare them across all languages, and finally draw them
 * through a masked image list.
 */
#include "res/resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "tests/res/resource_reader.h"

// Icon 128 and the state bullets of bitmap 133, read back and drawn as the program
// draws them.

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

// A white 32-bit canvas of its own to draw on and read back.
class Canvas
{
public:
    // A negative biHeight makes the DIB top-down, so row y starts at m_bits + y * width, which At
    // relies on. The section is selected into a memory DC and painted white before any drawing.
    Canvas(int width, int height) : m_width(width)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap =
            CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_previous = SelectObject(m_dc, m_bitmap);
        RECT all = {0, 0, width, height};
        FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // The previous object is selected back before the bitmap is deleted, because GDI does not
    // delete a bitmap that is still selected into a DC.
    ~Canvas()
    {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC Dc() const { return m_dc; }
    COLORREF At(int x, int y) const
    {
        // GDI may batch drawing calls, so GdiFlush makes sure earlier draws have reached the bits
        // before they are read.
        GdiFlush();
        // Read as a DWORD, each 32-bit pixel is 0x00RRGGBB, while a COLORREF is 0x00BBGGRR, so the
        // channels are pulled out and put back together. For example, a pure blue pixel 0x000000FF
        // becomes RGB(0, 0, 255).
        const DWORD pixel = m_bits[y * m_width + x];
        return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }

private:
    int m_width;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
    DWORD* m_bits = nullptr;
};

enum class Hue
{
    Blue,
    Green,
    Yellow,
    Red,
    Other
};

// The tests are checked in order, and a colour counts only if one or two channels clearly
// dominate. Yellow needs both red and green above 150 and above twice blue, so (230, 210, 40) is
// Yellow, while (120, 110, 40) falls through to Other.
Hue HueOf(int red, int green, int blue)
{
    if (blue > 2 * red && blue > 2 * green) {
        return Hue::Blue;
    }
    if (green > 2 * red && green > 2 * blue) {
        return Hue::Green;
    }
    if (red > 2 * blue && green > 2 * blue && red > 150 && green > 150) {
        return Hue::Yellow;
    }
    if (red > 2 * green && red > 2 * blue) {
        return Hue::Red;
    }
    return Hue::Other;
}

Hue HueOf(COLORREF colour)
{
    return HueOf(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Expected hue of each 16-pixel cell of the bullet strip, from left to right.
const Hue kBulletHues[] = {Hue::Blue, Hue::Green, Hue::Yellow, Hue::Red};

TEST(IconTest, HoldsA32And16ImageOf16ColoursEach)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDI_MONITOR), RT_GROUP_ICON);
    ASSERT_NE(nullptr, found);
    const BYTE* group = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    // The group holds a 6-byte header (reserved, type, count) followed by one 14-byte entry per
    // image, so two entries need at least 34 bytes.
    ASSERT_GE(SizeofResource(module, found), 6u + 2 * 14u);
    const WORD* header = reinterpret_cast<const WORD*>(group);
    EXPECT_EQ(1, header[1]); // icons
    ASSERT_EQ(2, header[2]);
    const int sizes[] = {32, 16};
    for (int index = 0; index < 2; ++index) {
        // In each entry, byte 0 is the width, byte 1 the height and byte 2 the colour count. The
        // word at offset 6 is bits per pixel, and its low byte is read here.
        const BYTE* entry = group + 6 + 14 * index;
        EXPECT_EQ(sizes[index], entry[0]);
        EXPECT_EQ(sizes[index], entry[1]);
        EXPECT_EQ(16, entry[2]); // colours
        EXPECT_EQ(4, entry[6]);  // bits per pixel
    }

    for (int size : sizes) {
        SCOPED_TRACE(size);
        HICON icon = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(IDI_MONITOR), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(nullptr, icon);
        ICONINFO info = {};
        // GetIconInfo creates the colour and mask bitmaps for the caller, so both are deleted once
        // their size has been read.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour = {};
        GetObjectW(info.hbmColor, sizeof(colour), &colour);
        EXPECT_EQ(size, colour.bmWidth);
        EXPECT_EQ(size, colour.bmHeight);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);

        Canvas canvas(size, size);
        ASSERT_TRUE(DrawIconEx(canvas.Dc(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
        int drawn = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                drawn += canvas.At(x, y) != kWhite;
            }
        }
        // More than half the pixels must be painted, for example more than 512 of the 1024 at size
        // 32.
        EXPECT_GT(drawn, size * size / 2);
        EXPECT_EQ(kWhite, canvas.At(0, 0)); // transparent around the drawing
        DestroyIcon(icon);
    }
}

TEST(StateBulletsTest, AreTheSameUnderEveryLanguage)
{
    // German is the reference. The bitmap must exist in exactly that language and be byte-for-byte
    // identical in each of the nine languages, German included.
    const std::vector<BYTE> german = ExactResource(RT_BITMAP, MAKEINTRESOURCEW(IDB_STATE_BULLETS), 0x0407);
    ASSERT_FALSE(german.empty());
    for (const LanguageCase& language : kLanguages) {
        EXPECT_EQ(german, ExactResource(RT_BITMAP, MAKEINTRESOURCEW(IDB_STATE_BULLETS), language.langId))
            << language.name;
    }
}

// The image list masks black, so a pixel the circle touches is never pure black.
TEST(StateBulletsTest, AreFourFilledCirclesOnBlackCorners)
{
    // A bitmap resource is stored as a DIB without a file header, so it starts with the
    // BITMAPINFOHEADER. The size check covers that header plus 64 x 16 pixels of 4 bytes each.
    const std::vector<BYTE> bytes = ExactResource(RT_BITMAP, MAKEINTRESOURCEW(IDB_STATE_BULLETS), 0x0409);
    ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER) + 64u * 16 * 4);
    BITMAPINFOHEADER header;
    memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(64, header.biWidth);
    EXPECT_EQ(16, header.biHeight); // bottom-up
    EXPECT_EQ(32, header.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression);
    // With 32 bits per pixel and BI_RGB there is no colour table, so the pixels follow the header
    // directly.
    const BYTE* bits = bytes.data() + header.biSize;
    // Rows are stored bottom-up, so row y counted from the top lies at row 15 - y. For example,
    // pixel (3, 0) starts at byte (15 * 64 + 3) * 4 = 3852.
    auto pixel = [bits](int x, int y) { return bits + ((15 - y) * 64 + x) * 4; }; // blue, green, red, alpha

    for (int bullet = 0; bullet < 4; ++bullet) {
        SCOPED_TRACE(bullet);
        const int left = 16 * bullet;
        for (int x : {7, 8}) {
            // The centre is probed at (7, 7) and (8, 8), and both must show the cell's hue fully
            // opaque.
            const BYTE* centre = pixel(left + x, x);
            EXPECT_EQ(kBulletHues[bullet], HueOf(centre[2], centre[1], centre[0]));
            EXPECT_EQ(255, centre[3]);
        }
        for (int x : {0, 15}) {
            for (int y : {0, 15}) {
                const BYTE* corner = pixel(left + x, y);
                // All four corners of each cell must be zero in every channel, alpha included.
                EXPECT_EQ(0, corner[0] | corner[1] | corner[2] | corner[3]) << x << "," << y;
            }
        }
        int edges = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const BYTE* at = pixel(left + x, y);
                const bool black = (at[0] | at[1] | at[2]) == 0;
                // A pixel is black exactly when its alpha is zero. Counting alpha values from 1 to
                // 254 shows that the rim is blended.
                EXPECT_EQ(black, at[3] == 0) << x << "," << y;
                edges += at[3] != 0 && at[3] != 255;
            }
        }
        EXPECT_GT(edges, 0); // anti-aliased
    }
}

TEST(StateBulletsTest, TheImageListShowsTheBulletsAndHidesTheCorners)
{
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_STATE_BULLETS));
    ASSERT_NE(nullptr, bitmap);
    BITMAP info = {};
    GetObjectW(bitmap, sizeof(info), &info);
    EXPECT_EQ(64, info.bmWidth);
    EXPECT_EQ(16, info.bmHeight);

    // Images are 16 x 16 with a mask. AddMasked cuts the 64-pixel-wide strip into four images and
    // returns the index of the first, 0 here.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, ImageList_AddMasked(list, bitmap, RGB(0, 0, 0)));
    DeleteObject(bitmap);
    ASSERT_EQ(4, ImageList_GetImageCount(list));
    for (int bullet = 0; bullet < 4; ++bullet) {
        SCOPED_TRACE(bullet);
        Canvas canvas(16, 16);
        // Drawn onto white, the centre (8, 8) must carry the bullet's hue, while the masked black
        // corners leave the canvas white.
        ASSERT_TRUE(ImageList_Draw(list, bullet, canvas.Dc(), 0, 0, ILD_NORMAL));
        EXPECT_EQ(kBulletHues[bullet], HueOf(canvas.At(8, 8)));
        EXPECT_EQ(kWhite, canvas.At(0, 0));
        EXPECT_EQ(kWhite, canvas.At(15, 15));
    }
    ImageList_Destroy(list);
}

} // namespace
