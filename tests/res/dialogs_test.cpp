/*
 * Checks the two German dialog templates in two ways.
 * TemplatesAreExtendedGermanAndMatchTheirTables reads each template's bytes and compares its
 * header and items with the table from ExpectedDialogs. TheDialogsAreMadeAsTheirTemplatesSay
 * creates each dialog from the same resource and checks the window and its child controls against
 * that table. Both tests read the same table, so any change to a template must be made there too.
 */
#include "res/resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/res/resource_reader.h"

// The two dialog templates, read as bytes and created as windows (hidden, under Xvfb).

namespace {

const LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
// Style bits that every control item in the tables carries.
const DWORD kChild = WS_CHILD | WS_VISIBLE;

// One dialog's expected header: its name for failure traces, resource id, style, extended style,
// size in dialog units and title.
struct ExpectedDialog
{
    const char* name;
    WORD id;
    DWORD style;
    DWORD exStyle;
    short cx, cy;
    const wchar_t* title;
    // Each item gives style, extended style, x, y, width and height in dialog units, then id,
    // class and text. The second test relies on this order when it walks the child windows.
    std::vector<DialogItem> items; // in tab order
};

// The status dialog and the Connection page, control by control. The page's texts are
// the German ones its code replaces.
std::vector<ExpectedDialog> ExpectedDialogs()
{
    // The frame line has id -1. It is compared as a DWORD, so GetDlgCtrlID's int -1 also becomes
    // 0xFFFFFFFF at the comparison.
    const DWORD none = static_cast<DWORD>(-1);
    return {
        {"status dialog",
         IDD_STATUS,
         WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
         WS_EX_APPWINDOW | WS_EX_TOOLWINDOW,
         255,
         183,
         L"Orbenta Monitor",
         {
             {kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 125, 20, 62, 14, IDC_STOP, L"Button", L"Stop"},
             {kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 189, 20, 62, 14, IDC_START, L"Button", L"Start"},
             {kChild | LVS_REPORT | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP, 0, 4, 55, 247, 124, IDC_SERVICES,
              WC_LISTVIEWW, L""},
             {kChild | SS_LEFT | WS_GROUP, 0, 4, 42, 240, 9, IDC_VERSION, L"Static", L"Server..."},
             {kChild | SS_CENTER | SS_CENTERIMAGE | WS_BORDER | WS_GROUP, 0, 4, 4, 247, 12, IDC_STATE,
              L"Static", L"State"},
             {kChild | SS_BLACKFRAME | SS_SUNKEN, 0, 4, 38, 247, 1, none, L"Static", L""},
         }},
        {"Connection page",
         IDD_CONNECTION,
         WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
         WS_EX_APPWINDOW,
         238,
         146,
         L"Verbindung",
         {
             {kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 20, 58, 198, 12, IDC_SERVER, L"Edit", L""},
             {kChild | SS_LEFT | WS_GROUP, 0, 20, 40, 120, 12, IDC_SERVER_LABEL, L"Static",
              L"Velloran Orbenta:"},
             {kChild | SS_LEFT | WS_GROUP, 0, 12, 11, 214, 20, IDC_CONNECTION_INFO, L"Static",
              L"Bitte geben Sie die Netzwerkadresse und den Admin-Port des Computers an, auf dem Velloran "
              L"Orbenta installiert ist."},
             {kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 20, 98, 198, 12, IDC_ADMIN_PORT, L"Edit",
              L""},
             {kChild | SS_LEFT | WS_GROUP, 0, 20, 80, 120, 12, IDC_PORT_LABEL, L"Static", L"Admin-Port:"},
         }},
    };
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    // Returns TRUE only for WM_INITDIALOG, so creation completes with default focus handling.
    return message == WM_INITDIALOG;
}

class DialogsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Registers the list view class that the status dialog's IDC_SERVICES control needs.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
    }

    void SetUp() override
    {
        // The page is a child dialog, so it needs a parent window.
        m_parent = CreateWindowExW(0, L"Static", L"parent", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, m_parent);
    }
    void TearDown() override { DestroyWindow(m_parent); }

    HWND m_parent = nullptr;
};

TEST_F(DialogsTest, TemplatesAreExtendedGermanAndMatchTheirTables)
{
    for (const ExpectedDialog& expected : ExpectedDialogs()) {
        SCOPED_TRACE(expected.name);
        // The German resource is asked for exactly, so a template present only in another language
        // gives no bytes and the assertion stops the test.
        const std::vector<BYTE> bytes = ExactResource(RT_DIALOG, MAKEINTRESOURCEW(expected.id), kGerman);
        ASSERT_FALSE(bytes.empty());
        DialogTemplate dialog;
        ASSERT_TRUE(ReadDialogTemplate(bytes, dialog));
        EXPECT_EQ(expected.style, dialog.style);
        EXPECT_EQ(expected.exStyle, dialog.exStyle);
        EXPECT_EQ(0, dialog.x);
        EXPECT_EQ(0, dialog.y);
        EXPECT_EQ(expected.cx, dialog.cx);
        EXPECT_EQ(expected.cy, dialog.cy);
        EXPECT_EQ(expected.title, dialog.title);
        EXPECT_EQ(8, dialog.pointSize);
        EXPECT_EQ(L"MS Sans Serif", dialog.face);
        // A count mismatch stops the test here, before the item loop could index past the shorter
        // list.
        ASSERT_EQ(expected.items.size(), dialog.items.size());
        for (std::size_t index = 0; index < expected.items.size(); ++index) {
            const DialogItem& want = expected.items[index];
            const DialogItem& have = dialog.items[index];
            SCOPED_TRACE(testing::Message() << "control " << static_cast<int>(want.id));
            EXPECT_EQ(want.id, have.id);
            // Class names are compared ignoring case.
            EXPECT_EQ(0, lstrcmpiW(want.className.c_str(), have.className.c_str()));
            EXPECT_EQ(want.style, have.style);
            EXPECT_EQ(want.exStyle, have.exStyle);
            EXPECT_EQ(want.x, have.x);
            EXPECT_EQ(want.y, have.y);
            EXPECT_EQ(want.cx, have.cx);
            EXPECT_EQ(want.cy, have.cy);
            EXPECT_EQ(want.text, have.text);
        }
    }
}

TEST_F(DialogsTest, TheDialogsAreMadeAsTheirTemplatesSay)
{
    for (const ExpectedDialog& expected : ExpectedDialogs()) {
        SCOPED_TRACE(expected.name);
        // A template with WS_CHILD is treated as a page and created under m_parent. The status
        // dialog is created without a parent.
        const bool page = (expected.style & WS_CHILD) != 0;
        HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(expected.id),
                                         page ? m_parent : nullptr, PlainDialogProc, 0);
        ASSERT_NE(nullptr, dialog);
        if (!page) {
            // The status template has no WS_VISIBLE, so it must come up hidden.
            EXPECT_FALSE(IsWindowVisible(dialog)); // created hidden
        }
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE));
        // Only the table's bits are required, because the system may add other extended styles to
        // a dialog window.
        EXPECT_EQ(expected.exStyle, exStyle & expected.exStyle);
        wchar_t text[256] = {};
        GetWindowTextW(dialog, text, 256);
        EXPECT_STREQ(expected.title, text);

        LOGFONTW font = {};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof(font), &font);
        EXPECT_STREQ(L"MS Sans Serif", font.lfFaceName);

        RECT client = {};
        GetClientRect(dialog, &client);
        RECT size = {0, 0, expected.cx, expected.cy};
        // MapDialogRect turns the template's dialog units into pixels using this dialog's font, so
        // the client size must equal the mapped size.
        MapDialogRect(dialog, &size);
        EXPECT_EQ(size.right, client.right);
        EXPECT_EQ(size.bottom, client.bottom);

        // Child windows come in creation order, which is the template's item order. The walk
        // therefore pairs each window with its table row.
        HWND child = GetWindow(dialog, GW_CHILD);
        for (const DialogItem& want : expected.items) {
            SCOPED_TRACE(testing::Message() << "control " << static_cast<int>(want.id));
            ASSERT_NE(nullptr, child);
            EXPECT_EQ(want.id, static_cast<DWORD>(GetDlgCtrlID(child)));
            wchar_t className[64] = {};
            GetClassNameW(child, className, 64);
            EXPECT_EQ(0, lstrcmpiW(want.className.c_str(), className)) << className;
            // The dialog manager draws a control's border as a sunken client edge.
            const DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
            // Every template style bit except WS_BORDER must be present on the control.
            const DWORD borderless = want.style & ~WS_BORDER;
            EXPECT_EQ(borderless, style & borderless);
            const bool clientEdge = (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
            EXPECT_EQ((want.style & WS_BORDER) != 0, clientEdge);
            // The dialog manager maps a control's position and its size each on its own, so
            // the far edge may round differently from a mapped rectangle's.
            RECT mapped = {want.x, want.y, want.cx, want.cy};
            MapDialogRect(dialog, &mapped);
            const RECT place = {mapped.left, mapped.top, mapped.left + mapped.right,
                                mapped.top + mapped.bottom};
            RECT window = {};
            GetWindowRect(child, &window);
            // Converts the control's screen rectangle into the dialog's client coordinates so it
            // can be compared with the mapped template place.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&window), 2);
            EXPECT_TRUE(EqualRect(&place, &window))
                << "at " << window.left << "," << window.top << " " << window.right - window.left << "x"
                << window.bottom - window.top << ", wanted " << place.left << "," << place.top << " "
                << place.right - place.left << "x" << place.bottom - place.top;
            child = GetWindow(child, GW_HWNDNEXT);
        }
        // Fails if the dialog has more child windows than its table lists.
        EXPECT_EQ(nullptr, child);
        DestroyWindow(dialog);
    }
}

} // namespace
