/*
 * Tests the CImageList and CListCtrl wrappers against the common controls. An image list refuses
 * images before Create and a second Create. A 64-pixel-wide strip of 16×16 images yields four
 * images, and Detach hands the handle over so it outlives the object. A list control bound by DDX
 * in a dialog built from the test template takes columns, rows with images, and texts of any
 * length, and is checked through the ListView macros.
 */
#include "ui/dialog.h"
#include "ui/imagelist.h"
#include "ui/listctrl.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/test_resources.h"

namespace {

class ListDialog : public CDialog
{
public:
    ListDialog() : CDialog(IDD_TEST_DIALOG) {}
    CListCtrl m_list;

protected:
    // Binds m_list to the template's list control when the dialog is created.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_TEST_LIST, m_list); }
};

// Four 16 by 16 squares side by side (blue, green, yellow, red), black elsewhere.
HBITMAP MakeBullets()
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 64;
    // A negative height makes the bitmap top-down, so row y starts at pixels[y * 64]; at 32 bits
    // per pixel each pixel is one DWORD.
    info.bmiHeader.biHeight = -16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const DWORD colours[4] = {0x0000FF, 0x00A000, 0xFFFF00, 0xFF0000};
    auto* pixels = static_cast<DWORD*>(bits);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int inner = x % 16;
            // Columns and rows 3 to 12 of each 16-pixel cell are coloured and the rest stays
            // black. For example, x = 20 gives inner 4 and colour index 1, green. Black is the
            // mask colour passed to Add.
            pixels[y * 64 + x] = inner > 2 && inner < 13 && y > 2 && y < 13 ? colours[x / 16] : 0;
        }
    }
    return bitmap;
}

TEST(ImageListTest, CreateAddDetach)
{
    HIMAGELIST kept = nullptr;
    {
        CImageList images;
        // Adding before Create returns -1.
        EXPECT_EQ(images.Add(nullptr, RGB(0, 0, 0)), -1);
        ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1));
        // A second Create on the same object fails.
        EXPECT_FALSE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1));
        HBITMAP bullets = MakeBullets();
        // The 64-pixel strip is split into four 16-wide images; the first gets index 0.
        EXPECT_EQ(images.Add(bullets, RGB(0, 0, 0)), 0);
        DeleteObject(bullets);
        EXPECT_EQ(ImageList_GetImageCount(images.m_hImageList), 4);

        kept = images.Detach();
        // After Detach the object holds no handle, so destroying it leaves the list alone.
        EXPECT_EQ(images.m_hImageList, nullptr);
    }
    // A detached list outlives the object.
    EXPECT_EQ(ImageList_GetImageCount(kept), 4);
    EXPECT_TRUE(ImageList_Destroy(kept));
}

TEST(ListCtrlTest, ColumnsItemsTextsAndImages)
{
    ListDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
    CListCtrl& list = dialog.m_list;
    ASSERT_NE(list.m_hWnd, nullptr);

    EXPECT_EQ(list.InsertColumn(0, L"Service", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertColumn(1, L"Active", LVCFMT_LEFT, 100), 1);
    EXPECT_EQ(ListView_GetColumnWidth(list.m_hWnd, 0), 120);
    EXPECT_EQ(ListView_GetColumnWidth(list.m_hWnd, 1), 100);

    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1));
    HBITMAP bullets = MakeBullets();
    images.Add(bullets, RGB(0, 0, 0));
    DeleteObject(bullets);
    // Returns the previous small image list, of which there was none.
    EXPECT_EQ(list.SetImageList(images.m_hImageList, LVSIL_SMALL), nullptr);
    EXPECT_EQ(ListView_GetImageList(list.m_hWnd, LVSIL_SMALL), images.m_hImageList);

    // New rows at index 0 go to the top.
    EXPECT_EQ(list.InsertItem(LVIF_TEXT | LVIF_IMAGE, 0, L"first", 0, 0, 2, 0), 0);
    // Inserting again at 0 moves "first" to row 1.
    EXPECT_EQ(list.InsertItem(LVIF_TEXT | LVIF_IMAGE, 0, L"second", 0, 0, 3, 0), 0);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 0), L"second");
    EXPECT_EQ(list.GetItemText(1, 0), L"first");
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = 1;
    ASSERT_TRUE(ListView_GetItem(list.m_hWnd, &item));
    EXPECT_EQ(item.iImage, 2);

    EXPECT_TRUE(list.SetItemText(1, 1, L"12"));
    EXPECT_EQ(list.GetItemText(1, 1), L"12");
    // 700 characters, to check that reading back returns the whole text rather than a cut prefix.
    const std::wstring longText(700, L'x');
    EXPECT_TRUE(list.SetItemText(0, 1, longText.c_str()));
    EXPECT_EQ(list.GetItemText(0, 1), longText);
    // A row that does not exist reads as empty text.
    EXPECT_EQ(list.GetItemText(5, 0), L"");

    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);

    // The list shares the image list; the object destroys it once.
    ListView_SetImageList(list.m_hWnd, nullptr, LVSIL_SMALL);
    // Runs while both objects are alive; images, declared later, is destroyed before dialog.
    dialog.DestroyWindow();
}

} // namespace
