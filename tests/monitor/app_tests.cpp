// The application object in this process: the start that finds no WinSock, the one-instance
// rule against windows of the test's own, and the end of the message loop.
#include "monitor/app.h"

#include "net/winsock.h"
#include "res/resource.h"
#include "tests/settings/product_keys.h"
#include "tests/support/gui_driver.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

const wchar_t kTitle[] = L"Orbenta Monitor";
const BYTE kGerman = 7;
const BYTE kEnglish = 9;

// Counts the WinSock starts and stops; with failing set, a start fails as on a system
// without WinSock 2.2.
class CountingWinsock : public TestPlatform
{
public:
    int WsaStartup(WORD version, WSADATA* data) override
    {
        ++starts;
        return failing ? WSASYSNOTREADY : VPlatform::WsaStartup(version, data);
    }
    int WsaCleanup() override
    {
        ++cleanups;
        return VPlatform::WsaCleanup();
    }

    bool failing = false;
    int starts = 0;
    int cleanups = 0;
};

// A top-level window of this process with the class and title, visible or not.
struct WindowQuery
{
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK MatchOwnWindow(HWND window, LPARAM lParam)
{
    auto* query = reinterpret_cast<WindowQuery*>(lParam);
    wchar_t className[64] = {};
    wchar_t title[64] = {};
    GetClassNameW(window, className, 64);
    InternalGetWindowText(window, title, 64);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() &&
        (!query->className || lstrcmpW(className, query->className) == 0) &&
        (!query->title || lstrcmpW(title, query->title) == 0)) {
        query->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND OwnWindow(const wchar_t* className, const wchar_t* title)
{
    WindowQuery query = {className, title, nullptr};
    EnumWindows(MatchOwnWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

// A plain window of the test's own, 300 by 200 pixels at (x, 100).
HWND MakeWindow(const wchar_t* title, HWND owner, DWORD style, int x)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"AppTestWindow";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"AppTestWindow", title, style, x, 100, 300, 200, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// What a user sees in a message box.
struct SeenBox
{
    std::wstring caption;
    std::wstring text;
    HICON icon = nullptr;
    std::vector<int> buttons;
    bool closedByClick = false;
};

BOOL CALLBACK ReadBoxItem(HWND item, LPARAM lParam)
{
    auto* seen = reinterpret_cast<SeenBox*>(lParam);
    wchar_t className[32] = {};
    GetClassNameW(item, className, 32);
    if (!IsWindowVisible(item)) {
        return TRUE;
    }
    if (lstrcmpiW(className, L"Button") == 0) {
        seen->buttons.push_back(GetDlgCtrlID(item));
    } else if (lstrcmpiW(className, L"Static") == 0) {
        if ((GetWindowLongW(item, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            seen->icon = reinterpret_cast<HICON>(SendMessageW(item, STM_GETICON, 0, 0));
        } else if (GetWindowTextLengthW(item) > 0) {
            wchar_t text[256] = {};
            GetWindowTextW(item, text, 256);
            seen->text = text;
        }
    }
    return TRUE;
}

// The user waits for the box titled kTitle, reads it and clicks its OK button; should the
// click not close it, the box is closed all the same so that the case cannot hang.
SeenBox ReadAndClickOk()
{
    SeenBox seen;
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = OwnWindow(L"#32770", kTitle)) != nullptr && IsWindowVisible(box); },
                   10000)) {
        return seen;
    }
    wchar_t caption[64] = {};
    GetWindowTextW(box, caption, 64);
    seen.caption = caption;
    EnumChildWindows(box, ReadBoxItem, reinterpret_cast<LPARAM>(&seen));
    ClickAt(CenterOf(GetDlgItem(box, IDOK)));
    seen.closedByClick = WaitUntil([&] { return !IsWindow(box); });
    if (!seen.closedByClick) {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return seen;
}

// The application object as the program's entry leaves it before InitInstance, with a
// WinSock provider that counts, and the product keys empty before and after each case.
class AppTest : public ProductKeysTest
{
protected:
    void SetUp() override
    {
        ProductKeysTest::SetUp();
        // The start is process-wide: a WinSock started before would hide a failing one.
        StopWinsock();
        m_pPrevious = SetPlatform(&m_winsock);
        theApp.m_hInstance = GetModuleHandleW(nullptr);
        theApp.m_language = kGerman;
        theApp.m_szTitle[0] = L'\0';
        // A connection target of its own, so the first run's choice does not probe the
        // server's mutex.
        PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 2);
        PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", L"127.0.0.1");
    }
    void TearDown() override
    {
        StopWinsock();
        SetPlatform(m_pPrevious);
        ProductKeysTest::TearDown();
    }

    CountingWinsock m_winsock;

private:
    VPlatform* m_pPrevious = nullptr;
};

TEST_F(AppTest, WithoutWinsockTheStartShowsItsMessageAndEndsHavingMadeNothing)
{
    PutDword(HKEY_LOCAL_MACHINE, kServerKey, L"Language", kEnglish);
    m_winsock.failing = true;

    SeenBox seen;
    std::thread user([&] { seen = ReadAndClickOk(); });
    const BOOL started = theApp.InitInstance();
    user.join();

    EXPECT_FALSE(started);
    EXPECT_EQ(seen.caption, kTitle);
    EXPECT_EQ(seen.text, L"Error initializing windows sockets.");
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_HAND));
    EXPECT_EQ(seen.buttons, std::vector<int>{IDOK});
    EXPECT_TRUE(seen.closedByClick);
    EXPECT_EQ(theApp.m_language, kEnglish);

    EXPECT_EQ(m_winsock.starts, 1);
    EXPECT_FALSE(IsWinsockStarted());
    EXPECT_EQ(theApp.m_szTitle[0], L'\0');
    EXPECT_EQ(theApp.m_pHiddenFrame, nullptr);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(theApp.m_pStatusDlg, nullptr);
    EXPECT_TRUE(PumpUntil([] { return OwnWindow(nullptr, kTitle) == nullptr; }));
    // Neither the main frame nor the notification-area window (both of the layer's frame class).
    EXPECT_EQ(OwnWindow(L"UiFrameWnd", nullptr), nullptr);

    // The early end passes through ExitInstance, which has no WinSock to stop.
    theApp.ExitInstance();
    EXPECT_EQ(m_winsock.cleanups, 0);
}

TEST_F(AppTest, AnEarlierInstanceComesToTheFrontAndTheStartEndsHavingMadeNothing)
{
    const HWND earlier = MakeWindow(kTitle, nullptr, WS_OVERLAPPEDWINDOW, 100);

    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == earlier; }));
    EXPECT_TRUE(IsWindowVisible(earlier));
    EXPECT_STREQ(theApp.m_szTitle, kTitle);
    EXPECT_EQ(theApp.m_pHiddenFrame, nullptr);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(theApp.m_pStatusDlg, nullptr);
    EXPECT_EQ(OwnWindow(L"UiFrameWnd", nullptr), nullptr);

    // The settings were loaded (the per-user write probe is there) and WinSock started; the
    // end that follows stops it.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kClientKey));
    EXPECT_TRUE(IsWinsockStarted());
    theApp.ExitInstance();
    EXPECT_EQ(m_winsock.cleanups, 1);
    EXPECT_FALSE(IsWinsockStarted());
    DestroyWindow(earlier);
}

TEST_F(AppTest, ExitInstanceWithoutADialogStopsWinsockAndGivesTheLoopsExitCode)
{
    ASSERT_EQ(StartWinsock(), 1);

    PostQuitMessage(7);
    EXPECT_EQ(theApp.Run(), 7);
    EXPECT_EQ(m_winsock.cleanups, 1);
    EXPECT_FALSE(IsWinsockStarted());
}

// Windows of the test's own: one with the program's title, maybe an owned popup, and one
// that holds the front before the call.
class PreviousInstanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_hOther = MakeWindow(L"Another program", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500);
    }
    void TearDown() override
    {
        for (HWND window : {m_hPopup, m_hPrevious, m_hOther}) {
            if (window) {
                DestroyWindow(window);
            }
        }
    }

    // Another program's window comes to the front, as when the user works elsewhere.
    void OtherInFront()
    {
        SetForegroundWindow(m_hOther);
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == m_hOther; }));
    }

    HWND m_hPrevious = nullptr;
    HWND m_hPopup = nullptr;
    HWND m_hOther = nullptr;
};

TEST_F(PreviousInstanceTest, NoWindowWithTheTitleGivesOne)
{
    OtherInFront();
    EXPECT_EQ(theApp.ActivatePreviousInstance(kTitle), 1);
    PumpFor(200);
    EXPECT_EQ(GetForegroundWindow(), m_hOther);
}

TEST_F(PreviousInstanceTest, TheWindowComesToTheFrontInItsNormalState)
{
    const struct
    {
        const char* name;
        int showCommand;
    } cases[] = {{"hidden", SW_HIDE}, {"minimised", SW_MINIMIZE}, {"behind another", SW_SHOWNORMAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_hPrevious = MakeWindow(kTitle, nullptr, WS_OVERLAPPEDWINDOW, 100);
        ShowWindow(m_hPrevious, c.showCommand);
        OtherInFront();

        EXPECT_EQ(theApp.ActivatePreviousInstance(kTitle), 0);
        EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == m_hPrevious; }));
        EXPECT_TRUE(IsWindowVisible(m_hPrevious));
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof(placement);
        GetWindowPlacement(m_hPrevious, &placement);
        EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
        DestroyWindow(m_hPrevious);
        m_hPrevious = nullptr;
    }
}

TEST_F(PreviousInstanceTest, ItsLastActivePopupComesInFrontOfIt)
{
    m_hPrevious = MakeWindow(kTitle, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100);
    m_hPopup = MakeWindow(L"Settings", m_hPrevious, WS_POPUP | WS_CAPTION | WS_VISIBLE, 150);
    SetForegroundWindow(m_hPopup);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == m_hPopup; }));
    ASSERT_EQ(GetLastActivePopup(m_hPrevious), m_hPopup);
    OtherInFront();

    EXPECT_EQ(theApp.ActivatePreviousInstance(kTitle), 0);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == m_hPopup; }));
    EXPECT_TRUE(IsWindowVisible(m_hPrevious));
}

} // namespace
