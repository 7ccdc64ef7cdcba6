#include "monitor/tray.h"

#include "monitor/app.h"
#include "res/resource.h"
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/monitor/screen_probe.h"
#include "tests/support/gui_driver.h"
#include "tests/support/wait_until.h"

namespace {

const BYTE kEnglish = 9;
const wchar_t kTip[] = L"Orbenta Monitor";

// Stands in for the application object's command handling (Settings and Quit).
class RecordingApp : public CWinApp
{
public:
    std::vector<UINT> commands;

    BOOL OnCmdMsg(UINT id, int code) override
    {
        if (code == 0 && (id == ID_SETTINGS || id == ID_QUIT)) {
            commands.push_back(id);
            return TRUE;
        }
        return CWinApp::OnCmdMsg(id, code);
    }
};

// The notification area of the Wine desktop's taskbar.
HWND TaskbarWindow()
{
    return FindWindowW(L"Shell_TrayWnd", nullptr);
}

class TrayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_language = theApp.m_language;
        theApp.m_language = kEnglish;
        ASSERT_TRUE(m_owner.Create(IDD_STATUS));
    }
    void TearDown() override
    {
        m_tray.DeleteIcon();
        m_tray.DestroyWindow();
        m_owner.DestroyWindow();
        theApp.m_language = m_language;
    }

    // The tray as the status dialog sets it up.
    void SetUpTray()
    {
        ASSERT_TRUE(m_tray.CreateTray(&m_owner, IDI_MONITOR, kTip));
        ASSERT_TRUE(m_tray.AddIcon());
        ASSERT_TRUE(PumpUntil([] { return IsWindowVisible(TaskbarWindow()) != FALSE; }));
        PumpFor(200);
    }

    // Runs the GUI thread's messages while the user acts from another thread.
    void PumpWhile(const std::function<void()>& user)
    {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            user();
            done = true;
        });
        PumpUntil([&] { return done.load(); }, 30000);
        thread.join();
    }

    RecordingApp m_app;
    CDialog m_owner{IDD_STATUS};
    VTray m_tray;

private:
    BYTE m_language = 0;
};

TEST_F(TrayTest, NothingWithoutOwnerIconOrTip)
{
    EXPECT_FALSE(m_tray.AddIcon());
    EXPECT_FALSE(m_tray.ModifyIcon());
    EXPECT_FALSE(m_tray.DeleteIcon());
    EXPECT_FALSE(m_tray.CreateTray(nullptr, IDI_MONITOR, kTip));
    EXPECT_FALSE(m_tray.CreateTray(&m_owner, 0, kTip));
    EXPECT_FALSE(m_tray.CreateTray(&m_owner, IDI_MONITOR, nullptr));
    EXPECT_EQ(m_tray.m_hWnd, nullptr);
    EXPECT_EQ(m_tray.m_pOwner, nullptr);
    EXPECT_FALSE(m_tray.AddIcon());
}

TEST_F(TrayTest, AddModifyDelete)
{
    ASSERT_TRUE(m_tray.CreateTray(&m_owner, IDI_MONITOR, kTip));
    EXPECT_FALSE(IsWindowVisible(m_tray.m_hWnd));
    EXPECT_EQ(GetWindowTextLengthW(m_tray.m_hWnd), 0);
    EXPECT_EQ(m_tray.m_nIconId, static_cast<UINT>(IDI_MONITOR));

    EXPECT_TRUE(m_tray.AddIcon());
    EXPECT_TRUE(PumpUntil([] { return IsWindowVisible(TaskbarWindow()) != FALSE; }));
    // A second add of the same icon is refused.
    EXPECT_FALSE(m_tray.AddIcon());
    EXPECT_TRUE(m_tray.ModifyIcon());
    EXPECT_TRUE(m_tray.DeleteIcon());
    // Modify after the icon was lost fails: that is how the dialog notices.
    EXPECT_FALSE(m_tray.ModifyIcon());
    EXPECT_FALSE(m_tray.DeleteIcon());
}

TEST_F(TrayTest, AnIconRemovedFromOutsideComesBackThroughAdd)
{
    SetUpTray();
    NOTIFYICONDATAW data = {};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = m_tray.m_hWnd;
    data.uID = ID_TRAYICON;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));

    EXPECT_FALSE(m_tray.ModifyIcon());
    EXPECT_TRUE(m_tray.AddIcon());
    EXPECT_TRUE(m_tray.ModifyIcon());
}

TEST_F(TrayTest, ALongTipIsCutTo64Characters)
{
    const std::wstring tip(80, L'x');
    ASSERT_TRUE(m_tray.CreateTray(&m_owner, IDI_MONITOR, tip.c_str()));
    EXPECT_EQ(std::wstring(m_tray.m_szTip), std::wstring(64, L'x'));
    EXPECT_TRUE(m_tray.AddIcon());
}

TEST_F(TrayTest, ALeftClickShowsAndRaisesTheOwner)
{
    SetUpTray();
    SetWindowPos(m_owner.m_hWnd, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_FALSE(IsWindowVisible(m_owner.m_hWnd));
    PumpWhile([] { ClickAt(IconCentre()); });
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(m_owner.m_hWnd) != FALSE; }));
    EXPECT_FALSE(IsIconic(m_owner.m_hWnd));
    EXPECT_EQ(GetForegroundWindow(), m_owner.m_hWnd);
    RECT shown = {};
    GetWindowRect(m_owner.m_hWnd, &shown);
    EXPECT_EQ(shown.left, 200);
    EXPECT_EQ(shown.top, 150);

    // Minimised, it comes back in its normal state.
    m_owner.ShowWindow(SW_MINIMIZE);
    // A second press within the double-click time would be a double click.
    Sleep(GetDoubleClickTime() + 100);
    PumpWhile([] { ClickAt(IconCentre()); });
    EXPECT_TRUE(PumpUntil([&] { return !IsIconic(m_owner.m_hWnd); }));
}

// The right button pressed on the icon opens the menu; the user keeps it down, drags to an
// item and lets go there, or lets go outside the menu and clicks elsewhere. (Wine keeps a
// menu that does not fit beside the cursor on the screen by moving it over the cursor, so a
// quick click in the corner would let go over an item; Windows puts the menu's corner at
// the cursor.)
TEST_F(TrayTest, ARightClickOpensTheMenuWhoseCommandsReachTheApplication)
{
    SetUpTray();
    const struct
    {
        int item;
        std::vector<UINT> commands;
    } cases[] = {{0, {ID_SETTINGS}}, {2, {ID_QUIT}}, {-1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        m_app.commands.clear();
        std::vector<std::wstring> texts;
        RECT menuRect = {};
        const POINT icon = IconCentre();
        // Apart from the previous case's release, so the press is no double click.
        Sleep(GetDoubleClickTime() + 100);
        PumpWhile([&] {
            PressButton(icon, true);
            HWND menu = nullptr;
            const bool opened = WaitUntil([&] { return (menu = OpenMenu()) != nullptr; });
            if (opened) {
                texts = MenuTexts(menu);
                GetWindowRect(menu, &menuRect);
            }
            if (opened && c.item >= 0) {
                ReleaseButton(MenuItemCentre(menu, c.item), true);
            } else {
                ReleaseButton({300, 300}, true);
                if (opened && OpenMenu()) {
                    ClickAt({300, 300});
                }
            }
            WaitUntil([] { return OpenMenu() == nullptr; });
        });
        PumpFor(200);

        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], L"&Settings...");
        EXPECT_EQ(texts[1], L"-");
        EXPECT_EQ(texts[2], L"&Quit");
        // At the cursor, moved only as far as the screen (or its work area, above the
        // taskbar) asks: the cursor is on the menu or right below it.
        EXPECT_GE(icon.x, menuRect.left);
        EXPECT_LE(icon.x, menuRect.right);
        EXPECT_GE(icon.y, menuRect.top);
        EXPECT_LE(icon.y, menuRect.bottom + GetSystemMetrics(SM_CYSMICON) + 4);
        EXPECT_EQ(m_app.commands, c.commands);
        EXPECT_EQ(OpenMenu(), nullptr);
    }
}

TEST_F(TrayTest, OtherMouseMessagesDoNothing)
{
    SetUpTray();
    const struct
    {
        WPARAM iconId;
        LPARAM message;
    } cases[] = {
        {ID_TRAYICON, WM_MOUSEMOVE},       {ID_TRAYICON, WM_LBUTTONUP},     {ID_TRAYICON, WM_LBUTTONDBLCLK},
        {ID_TRAYICON, WM_RBUTTONUP},       {ID_TRAYICON, WM_RBUTTONDBLCLK}, {ID_TRAYICON, WM_MBUTTONDOWN},
        {ID_TRAYICON + 1, WM_LBUTTONDOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::atomic<bool> menuOpened{false};
        std::atomic<bool> stop{false};
        // Closes a menu that should not have opened, so the case cannot hang.
        std::thread watch([&] {
            while (!stop) {
                if (HWND menu = OpenMenu()) {
                    menuOpened = true;
                    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
                }
                Sleep(20);
            }
        });
        m_tray.SendMessage(WM_TRAYNOTIFY, c.iconId, c.message);
        PumpFor(200);
        stop = true;
        watch.join();
        EXPECT_FALSE(menuOpened);
        EXPECT_FALSE(IsWindowVisible(m_owner.m_hWnd));
    }
    EXPECT_TRUE(m_app.commands.empty());
}

TEST_F(TrayTest, ARightClickOpensTheMenuWhateverTheIconId)
{
    SetUpTray();
    std::atomic<bool> opened{false};
    std::thread user([&] {
        HWND menu = nullptr;
        opened = WaitUntil([&] { return (menu = OpenMenu()) != nullptr; });
        if (menu) {
            PressKey(VK_ESCAPE);
        }
    });
    m_tray.SendMessage(WM_TRAYNOTIFY, ID_TRAYICON + 1, WM_RBUTTONDOWN);
    user.join();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(m_app.commands.empty());
}

} // namespace
