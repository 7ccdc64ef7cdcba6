/*
 * Builds the status dialog and the settings sheet with its Connection page in each language from
 * kLanguages, fills them the way the program does, and checks that every text fits its control.
 * ShowStatus and ShowSheet create and show the two windows and keep their handles in the fixture,
 * where TearDown destroys them. TextSize measures a text in a control's own font. ExpectFits
 * compares that size with the control's client area. Each parameter is an index into kLanguages,
 * and each run ends with a screenshot named after its language.
 */
#include "res/resource.h"
#include "settings/oem.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#include <string>

#include "tests/res/resource_reader.h"
#include "tests/support/gui_driver.h"
#include "tests/support/screenshot.h"

// The status dialog and the Connection page shown in each language with the texts the
// program puts into them: every text fits its control, and a screenshot of each language
// goes to the build's screenshots folder for a look.

namespace {

// Pixel widths of the four list columns. They are used both when the columns are inserted and as
// the limit each heading must fit in, so changing a width changes what the test accepts.
const int kColumnWidths[] = {120, 100, 70, 70};
const UINT kColumnTexts[] = {IDS_COL_SERVICE, IDS_COL_ACTIVE, IDS_COL_AMOUNT, IDS_COL_LICENSES};
// A column heading needs room beside its text for the header's margins.
const int kHeadingMargin = 12;

// The result of ExactString is not checked, so Text returns only whatever ExactString writes into
// text.
std::wstring Text(LANGID langId, UINT id)
{
    std::wstring text;
    ExactString(langId, id, text);
    return text;
}

// The size text takes in the control's font: wrapped to the control's width unless it is
// a single line.
SIZE TextSize(HWND control, const std::wstring& text, UINT format)
{
    // The rectangle starts at the control's client width, so DT_WORDBREAK wraps at that width and
    // the returned height grows with each line. With DT_SINGLELINE the right edge grows to the
    // text's full width instead.
    RECT client = {};
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    // The control's own font is selected before measuring, because the DC's default font would
    // give other sizes. The previous object is put back before the DC is released.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT needed = {0, 0, client.right, 0};
    DrawTextW(dc, text.c_str(), -1, &needed, format | DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return SIZE{needed.right, needed.bottom};
}

void ExpectFits(HWND dialog, int id, const std::wstring& text, UINT format)
{
    HWND control = GetDlgItem(dialog, id);
    ASSERT_NE(nullptr, control);
    RECT client = {};
    GetClientRect(control, &client);
    const SIZE needed = TextSize(control, text, format);
    // For wrapped text, a width over the client width means a single word is longer than the
    // control. A height over the client height means the text needs more lines than the control
    // shows.
    EXPECT_LE(needed.cx, client.right) << "control " << id << ": " << testing::PrintToString(text);
    EXPECT_LE(needed.cy, client.bottom) << "control " << id << ": " << testing::PrintToString(text);
}

INT_PTR CALLBACK StatusProc(HWND, UINT message, WPARAM, LPARAM)
{
    // Returns TRUE only for WM_INITDIALOG, so the dialog manager sets the default focus. Every
    // other message gets default handling.
    return message == WM_INITDIALOG;
}

// Fills the page as the program does when it opens it.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG) {
        return FALSE;
    }
    // For a property sheet page, the WM_INITDIALOG lParam points at the page's PROPSHEETPAGEW. Its
    // own lParam carries the LANGID that ShowSheet stored there.
    const LANGID langId = static_cast<LANGID>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    SetDlgItemTextW(page, IDC_CONNECTION_INFO, Text(langId, IDS_CONNECTION_INFO).c_str());
    SetDlgItemTextW(page, IDC_SERVER_LABEL, Text(langId, IDS_SERVER_LABEL).c_str());
    SetDlgItemTextW(page, IDC_PORT_LABEL, Text(langId, IDS_ADMIN_PORT_LABEL).c_str());
    SetDlgItemTextW(page, IDC_SERVER, L"127.0.0.1");
    SetDlgItemTextW(page, IDC_ADMIN_PORT, ProductConstant(PC_ADMIN_PORT));
    return TRUE;
}

class AppearanceTest : public testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        // Registers the list view class for the status dialog and the tab class for the property
        // sheet before any window is made.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&controls);
    }

    void TearDown() override
    {
        // A handle stays null when ShowStatus or ShowSheet stopped at a failed assertion, so only
        // the windows actually created are destroyed.
        if (m_sheet) {
            DestroyWindow(m_sheet);
        }
        if (m_status) {
            DestroyWindow(m_status);
        }
        if (m_images) {
            ImageList_Destroy(m_images);
        }
    }

    // The status dialog with its columns, a few rows with their bullets, the state line and
    // the version line.
    void ShowStatus(LANGID langId)
    {
        m_status = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_STATUS), nullptr,
                                      StatusProc, 0);
        ASSERT_NE(nullptr, m_status);
        HWND list = GetDlgItem(m_status, IDC_SERVICES);
        // Makes 16x16 images with a mask, starting empty and growing by one. Black pixels of the
        // bullet bitmap become transparent.
        m_images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
        HBITMAP bullets = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_STATE_BULLETS));
        ImageList_AddMasked(m_images, bullets, RGB(0, 0, 0));
        // The bitmap can be deleted here because the image list keeps its own copy of the added
        // images.
        DeleteObject(bullets);
        ListView_SetImageList(list, m_images, LVSIL_SMALL);
        for (int column = 0; column < 4; ++column) {
            std::wstring heading = Text(langId, kColumnTexts[column]);
            LVCOLUMNW info = {};
            info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
            info.fmt = LVCFMT_LEFT;
            info.cx = kColumnWidths[column];
            // pszText takes a non-const pointer, and heading lives until the column has been
            // inserted.
            info.pszText = &heading[0];
            info.iSubItem = column;
            ListView_InsertColumn(list, column, &info);
        }
        const wchar_t* const rows[][4] = {
            {L"Telephony", L"12", L"40", L"50"},
            {L"Administration", L"1", L"1", L"5"},
            {L"Directory", L"0", L"0", L"10"},
            {L"Gateway", L"3", L"7", L"8"},
        };
        for (int row = 0; row < 4; ++row) {
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            item.iItem = row;
            item.pszText = const_cast<wchar_t*>(rows[row][0]);
            // Row n shows image n, so the four rows use the first four 16-pixel images of the
            // bullet strip.
            item.iImage = row;
            ListView_InsertItem(list, &item);
            for (int column = 1; column < 4; ++column) {
                ListView_SetItemText(list, row, column, const_cast<wchar_t*>(rows[row][column]));
            }
        }
        // Built the same way as the labels the test checks for each state word, here with the
        // running state.
        const std::wstring state = Text(langId, IDS_SERVER_LABEL) + L" " + Text(langId, IDS_STATE_RUNNING);
        SetDlgItemTextW(m_status, IDC_STATE, state.c_str());
        SetDlgItemTextW(m_status, IDC_VERSION, VersionLine(langId).c_str());
        // Topmost and shown at a fixed place so it appears in the screenshot. SWP_NOSIZE keeps the
        // template's size.
        SetWindowPos(m_status, HWND_TOPMOST, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    }

    // The settings sheet with the Connection page, as the Settings command shows it.
    void ShowSheet(LANGID langId)
    {
        // Kept in a member so the title pointer given to the page stays valid after this function
        // returns.
        m_title = Text(langId, IDS_PAGE_CONNECTION);
        PROPSHEETPAGEW page = {};
        page.dwSize = sizeof(page);
        page.dwFlags = PSP_USETITLE;
        page.hInstance = GetModuleHandleW(nullptr);
        page.pszTemplate = MAKEINTRESOURCEW(IDD_CONNECTION);
        page.pszTitle = m_title.c_str();
        page.pfnDlgProc = PageProc;
        page.lParam = langId;
        PROPSHEETHEADERW header = {};
        header.dwSize = sizeof(header);
        // PSH_MODELESS makes PropertySheetW return the sheet's window handle instead of running
        // its own message loop, so the test can go on.
        header.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
        header.hInstance = GetModuleHandleW(nullptr);
        header.pszCaption = L"Orbenta Monitor Settings";
        header.nPages = 1;
        header.ppsp = &page;
        m_sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
        ASSERT_NE(nullptr, m_sheet);
        // Placed at x 440, to the right of the status dialog's x of 20.
        SetWindowPos(m_sheet, HWND_TOPMOST, 440, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    }

    static std::wstring VersionLine(LANGID langId)
    {
        wchar_t line[255] = {};
        // The format receives the version string first and the server name second.
        wsprintfW(line, Text(langId, IDS_VERSION_FORMAT).c_str(), L"5.0.12", L"server1.example.com");
        return line;
    }

    HWND m_status = nullptr;
    HWND m_sheet = nullptr;
    HIMAGELIST m_images = nullptr;
    std::wstring m_title;
};

TEST_P(AppearanceTest, TextsFitTheirControls)
{
    const LanguageCase& language = kLanguages[GetParam()];
    ShowStatus(language.langId);
    ShowSheet(language.langId);
    PumpFor(300);

    const std::wstring label = Text(language.langId, IDS_SERVER_LABEL) + L" ";
    // Walks every resource id from the stopped state to the paused state, which assumes those ids
    // are consecutive. Each state word is checked behind the label, although the dialog itself
    // shows only the running state.
    for (UINT word = IDS_STATE_STOPPED; word <= IDS_STATE_PAUSED; ++word) {
        ExpectFits(m_status, IDC_STATE, label + Text(language.langId, word), DT_SINGLELINE);
    }
    ExpectFits(m_status, IDC_VERSION, VersionLine(language.langId), DT_WORDBREAK);

    HWND header = ListView_GetHeader(GetDlgItem(m_status, IDC_SERVICES));
    for (int column = 0; column < 4; ++column) {
        // Measured in the header's font. With DT_SINGLELINE the width is the heading's full width.
        // For example, a heading 60 pixels wide needs 72 pixels, which passes in column 1 (100)
        // but fails in column 2 (70).
        const SIZE needed = TextSize(header, Text(language.langId, kColumnTexts[column]), DT_SINGLELINE);
        EXPECT_LE(needed.cx + kHeadingMargin, kColumnWidths[column]) << "column " << column;
    }

    // The sheet has one page, so the current page is the Connection page that PageProc filled.
    HWND page = PropSheet_GetCurrentPageHwnd(m_sheet);
    ASSERT_NE(nullptr, page);
    ExpectFits(page, IDC_CONNECTION_INFO, Text(language.langId, IDS_CONNECTION_INFO), DT_WORDBREAK);
    ExpectFits(page, IDC_SERVER_LABEL, Text(language.langId, IDS_SERVER_LABEL), DT_WORDBREAK);
    ExpectFits(page, IDC_PORT_LABEL, Text(language.langId, IDS_ADMIN_PORT_LABEL), DT_WORDBREAK);

    // For the eye: both windows of this language on the screen.
    Screenshot shot;
    EXPECT_TRUE(TakeScreenshot(ORBENTA_SCREENSHOT_FOLDER, std::string("dialogs-") + language.name, shot));
}

// Korean, Polish and Russian hold the English texts, so one of them stands for the three.
INSTANTIATE_TEST_SUITE_P(Languages, AppearanceTest, testing::Range(0, 7),
                         [](const auto& info) { return std::string(kLanguages[info.param].name); });

} // namespace
