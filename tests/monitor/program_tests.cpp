// OrbentaMonitor.exe itself, started by the test in the Wine session's virtual desktop and
// connected to the loopback admin peer through the values the test puts in the registry.
// The test drives it from outside as a user does: the notification icon, the menus and
// their keys, the settings sheet's buttons. A failing WinSock start cannot be made for the
// real program under Wine (its WinSock always offers 2.2); the application's in-process
// tests cover it.
#include "admin/connection.h"
#include "res/resource.h"
#include "tests/admin/param_bytes.h"
#include "tests/monitor/remote_windows.h"
#include "tests/monitor/screen_probe.h"
#include "tests/monitor/watched_process.h"
#include "tests/settings/product_keys.h"
#include "tests/support/admin_peer.h"
#include "tests/support/gui_driver.h"
#include "tests/support/program_folder.h"
#include "tests/support/screenshot.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const wchar_t kTitle[] = L"Orbenta Monitor";
const wchar_t kSettingsTitle[] = L"Orbenta Monitor Settings";
const wchar_t kHost[] = L"127.0.0.1";
const DWORD kGerman = 7;
const DWORD kEnglish = 9;
const DWORD kRemote = 2;
// From the start under Wine to a list filled by the first refresh.
const DWORD kReadyMs = 30000;
// Quit ends the program within the bounds of its shutdown.
const DWORD kEndMs = 30000;
const DWORD kPoliteEndMs = 20000;

using RowList = std::vector<ListRow>;
const RowList kServedRows = {
    {L"Gamma", 2, L"7", L"8", L"9"}, {L"Beta", 1, L"4", L"5", L"6"}, {L"Alpha", 0, L"1", L"2", L"3"}};

class MonitorProgramTest : public ProductKeysTest
{
protected:
    void SetUp() override
    {
        ProductKeysTest::SetUp();
        ASSERT_NE(m_peer.Port(), 0);
        m_program = HostPath(ORBENTA_MONITOR_PROGRAM);
        ASSERT_FALSE(m_program.empty());
        // No OEM library beside the built program: the cases run with the built-in texts.
        ASSERT_EQ(GetFileAttributesW((Folder(m_program) + L"wendoc2.dll").c_str()), INVALID_FILE_ATTRIBUTES);
        PutDword(HKEY_LOCAL_MACHINE, kServerKey, L"Language", kEnglish);
        PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", kRemote);
        PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", kHost);
        PutDword(HKEY_CURRENT_USER, kAdminKey, L"AdminPort", static_cast<DWORD>(m_peer.Port()));
        m_peer.SetReply(ReqServerVersion, {IntBytes(0), IntBytes(0), WideBytes(L"5.0.12"), WideBytes(L"")});
        m_peer.SetReply(
            ReqStatistics,
            {IntBytes(0), NarrowBytes("<statistics>"
                                      "<entry service=\"a\" serviceuiname=\"Alpha\" servicestate=\"0\" "
                                      "active=\"1\" count=\"2\" licenses=\"3\"/>"
                                      "<entry service=\"b\" serviceuiname=\"Beta\" servicestate=\"1\" "
                                      "active=\"4\" count=\"5\" licenses=\"6\"/>"
                                      "<entry service=\"c\" serviceuiname=\"Gamma\" servicestate=\"2\" "
                                      "active=\"7\" count=\"8\" licenses=\"9\"/>"
                                      "</statistics>")});
    }

    // Every program still running is quit as its menu quits it, else ended by force.
    void TearDown() override
    {
        for (const auto& process : m_processes) {
            const HWND dialog = DialogOf(*process);
            if (process->Running() && dialog) {
                PostMessageW(dialog, WM_COMMAND, ID_QUIT, 0);
                process->WaitForExit(kPoliteEndMs);
            }
        }
        m_processes.clear();
        ProductKeysTest::TearDown();
    }

    WatchedProcess& Start(const std::wstring& program, int showCommand = -1)
    {
        m_processes.push_back(std::make_unique<WatchedProcess>());
        EXPECT_TRUE(m_processes.back()->Start(program, showCommand));
        return *m_processes.back();
    }

    // Started, and its dialog shown with the list and version line from the peer; the
    // dialog, or null when it did not get there in time.
    HWND StartReady(WatchedProcess*& started)
    {
        started = &Start(m_program);
        return WaitReady(*started) ? DialogOf(*started) : nullptr;
    }

    // Shown (or, with shown false, kept hidden) with the list and version line from the peer.
    bool WaitReady(WatchedProcess& process, bool shown = true)
    {
        return PumpUntil(
            [&] {
                const HWND dialog = DialogOf(process);
                return dialog && (IsWindowVisible(dialog) != FALSE) == shown &&
                       Rows(process) == kServedRows &&
                       TextOf(GetDlgItem(dialog, IDC_VERSION)) == L"V5.0.12 on 127.0.0.1";
            },
            kReadyMs);
    }

    static HWND DialogOf(const WatchedProcess& process)
    {
        return TopWindowOf(process.Id(), L"#32770", kTitle);
    }
    // The notification-area window: the layer's frame class without a title.
    static HWND TrayOf(const WatchedProcess& process)
    {
        return TopWindowOf(process.Id(), L"UiFrameWnd", L"");
    }
    static HWND MenuOf(const WatchedProcess& process)
    {
        return TopWindowOf(process.Id(), L"#32768", nullptr, true);
    }
    static RowList Rows(const WatchedProcess& process)
    {
        const HWND dialog = DialogOf(process);
        return dialog ? RowsOf(process.Handle(), GetDlgItem(dialog, IDC_SERVICES)) : RowList();
    }

    // A screenshot, taken while the menu is open, shows the menu as it is drawn: mostly the
    // menu's colour, with its texts and separator line, not a box of one colour.
    static void ExpectMenuShown(HWND menu, const char* screenshot)
    {
        Screenshot shot;
        ASSERT_TRUE(TakeScreenshot(ORBENTA_SCREENSHOT_FOLDER, screenshot, shot));
        RECT rect = {};
        GetWindowRect(menu, &rect);
        const std::size_t area = static_cast<std::size_t>(rect.right - rect.left) * (rect.bottom - rect.top);
        EXPECT_GT(shot.PixelsOf(rect, RgbOf(GetSysColor(COLOR_MENU))) * 2, area);
        EXPECT_GE(shot.ColoursIn(rect), 3u);
    }

    // The right button pressed on the icon opens its menu; it is let go beside the menu,
    // which stays open for a key. With a name, a screenshot is taken while it is open.
    HWND OpenIconMenu(const WatchedProcess& process, const char* screenshot = nullptr)
    {
        PressButton(IconCentre(), true);
        HWND menu = nullptr;
        PumpUntil([&] { return (menu = MenuOf(process)) != nullptr; });
        if (menu && screenshot) {
            ExpectMenuShown(menu, screenshot);
        }
        ReleaseButton({20, 20}, true);
        PumpFor(300);
        return MenuOf(process);
    }

    // The settings sheet once it is shown; null when it did not come in time.
    static HWND SettingsSheetOf(const WatchedProcess& process)
    {
        HWND sheet = nullptr;
        PumpUntil(
            [&] { return (sheet = TopWindowOf(process.Id(), L"#32770", kSettingsTitle, true)) != nullptr; });
        return sheet;
    }

    // A right click on the dialog's state line opens the dialog's menu. With a name, a
    // screenshot is taken while it is open.
    HWND OpenDialogMenu(const WatchedProcess& process, HWND dialog, const char* screenshot = nullptr)
    {
        ClickAt(CenterOf(GetDlgItem(dialog, IDC_STATE)), true);
        HWND menu = nullptr;
        PumpUntil([&] { return (menu = MenuOf(process)) != nullptr; });
        PumpFor(300);
        if (menu && screenshot) {
            ExpectMenuShown(menu, screenshot);
        }
        return MenuOf(process);
    }

    AdminPeer m_peer;
    std::wstring m_program;
    std::vector<std::unique_ptr<WatchedProcess>> m_processes;
};

TEST_F(MonitorProgramTest, ItShowsItsDialogAndIconAndFillsListAndVersionLineFromThePeer)
{
    WatchedProcess* program = nullptr;
    const HWND dialog = StartReady(program);
    ASSERT_NE(dialog, nullptr) << "rows seen: " << ::testing::PrintToString(Rows(*program));
    EXPECT_TRUE(IconPresent(TrayOf(*program)));
    EXPECT_TRUE(program->Running());
    EXPECT_EQ(m_peer.Accepted(), 1);
    // The settings were loaded: the per-user write probe is there.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kClientKey));

    Screenshot shot;
    ASSERT_TRUE(TakeScreenshot(ORBENTA_SCREENSHOT_FOLDER, "program-dialog", shot));
    RECT list = {};
    GetWindowRect(GetDlgItem(dialog, IDC_SERVICES), &list);
    // Bullets, text and lines: an empty list shows two or three colours.
    EXPECT_GT(shot.ColoursIn(list), 6u);
}

TEST_F(MonitorProgramTest, StartedMinimisedItsDialogStaysHiddenUntilTheIconIsClicked)
{
    WatchedProcess& program = Start(m_program, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(WaitReady(program, false));
    const HWND dialog = DialogOf(program);
    EXPECT_TRUE(IconPresent(TrayOf(program)));

    ClickAt(IconCentre());
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(dialog) && GetForegroundWindow() == dialog; }));
    EXPECT_FALSE(IsIconic(dialog));
}

TEST_F(MonitorProgramTest, ASecondStartBringsTheFirstsHiddenDialogToTheFrontAndEndsHavingMadeNothing)
{
    WatchedProcess* first = nullptr;
    const HWND dialog = StartReady(first);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(first->MadeWindows().empty());
    // Its close box hides it.
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog); }));
    const HWND tray = TrayOf(*first);

    WatchedProcess& second = Start(m_program);
    ASSERT_TRUE(second.WaitForExit(kEndMs));
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_TRUE(second.MadeWindows().empty()) << second.MadeWindows().size() << " windows";

    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == dialog; }));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(IsIconic(dialog));
    EXPECT_FALSE(IsZoomed(dialog));
    // The dialog lies above the hidden main frame of the same title, which stays hidden.
    const HWND frame = TopWindowOf(first->Id(), L"UiFrameWnd", kTitle);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_TRUE(first->Running());
    EXPECT_TRUE(IconPresent(tray));
    EXPECT_EQ(m_peer.Accepted(), 1);
}

TEST_F(MonitorProgramTest, SettingsThenCancelFromTheIconsMenuClosesTheConnectionAndANewOneFollowsIn2s)
{
    WatchedProcess* program = nullptr;
    ASSERT_NE(StartReady(program), nullptr);
    ASSERT_EQ(m_peer.Accepted(), 1);

    ASSERT_NE(OpenIconMenu(*program, "program-icon-menu"), nullptr);
    PressKey('S');
    const HWND sheet = SettingsSheetOf(*program);
    ASSERT_NE(sheet, nullptr);
    ClickAt(CenterOf(GetDlgItem(sheet, IDCANCEL)));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(sheet); }));

    ASSERT_TRUE(m_peer.WaitForClientClosed(5000));
    const DWORD closed = GetTickCount();
    ASSERT_TRUE(m_peer.WaitForAccepted(2, 10000));
    const DWORD reconnect = GetTickCount() - closed;
    EXPECT_GE(reconnect, 1500u);
    EXPECT_LE(reconnect, 4000u);
    // Nothing was stored, and the new connection serves the list again.
    DWORD type = 0;
    DWORD port = 0;
    std::wstring host;
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", type));
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kAdminKey, L"AdminPort", port));
    EXPECT_TRUE(GetText(HKEY_CURRENT_USER, kAdminKey, L"Server", host));
    EXPECT_EQ(type, kRemote);
    EXPECT_EQ(port, static_cast<DWORD>(m_peer.Port()));
    EXPECT_EQ(host, kHost);
    EXPECT_TRUE(WaitReady(*program));
}

TEST_F(MonitorProgramTest, TheSettingsCommandChoosesTheLanguageAgain)
{
    WatchedProcess* program = nullptr;
    const HWND dialog = StartReady(program);
    ASSERT_NE(dialog, nullptr);
    PutDword(HKEY_LOCAL_MACHINE, kServerKey, L"Language", kGerman);

    ASSERT_NE(OpenDialogMenu(*program, dialog, "program-dialog-menu"), nullptr);
    PressKey('S');
    const HWND sheet = SettingsSheetOf(*program);
    ASSERT_NE(sheet, nullptr);
    DWORD_PTR page = 0;
    ASSERT_TRUE(SendMessageTimeoutW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_ABORTIFHUNG, 5000, &page));
    EXPECT_EQ(TextOf(GetDlgItem(reinterpret_cast<HWND>(page), IDC_CONNECTION_INFO)),
              L"Bitte geben Sie die Netzwerkadresse und den Admin-Port des Computers an, auf dem Velloran "
              L"Orbenta installiert ist.");
    ClickAt(CenterOf(GetDlgItem(sheet, IDCANCEL)));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(sheet); }));
}

TEST_F(MonitorProgramTest, QuitFromEitherMenuSavesThePositionRemovesTheIconAndEndsWithExitCode0)
{
    const struct
    {
        const char* menu;
        POINT position;
    } cases[] = {{"icon", {130, 120}}, {"dialog", {160, 140}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        WatchedProcess* program = nullptr;
        const HWND dialog = StartReady(program);
        ASSERT_NE(dialog, nullptr);
        SetWindowPos(dialog, nullptr, c.position.x, c.position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        RECT moved = {};
        ASSERT_TRUE(PumpUntil([&] { return GetWindowRect(dialog, &moved) && moved.left == c.position.x; }));
        const HWND tray = TrayOf(*program);
        ASSERT_TRUE(IconPresent(tray));

        const HWND menu =
            std::string(c.menu) == "icon" ? OpenIconMenu(*program) : OpenDialogMenu(*program, dialog);
        ASSERT_NE(menu, nullptr);
        PressKey('Q');
        ASSERT_TRUE(program->WaitForExit(kEndMs));
        EXPECT_EQ(program->ExitCode(), 0u);

        DWORD left = 0;
        DWORD top = 0;
        EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kServerKey, L"RavelkLeft", left));
        EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kServerKey, L"RavelkTop", top));
        EXPECT_EQ(left, static_cast<DWORD>(c.position.x));
        EXPECT_EQ(top, static_cast<DWORD>(c.position.y));
        // What the user sees. Wine's desktop also drops the icons of a window that goes, so
        // that the program deletes its icon itself shows in-process (status_input_tests).
        EXPECT_FALSE(IconPresent(tray));
        EXPECT_TRUE(m_peer.WaitForClientClosed(5000));
    }
}

TEST_F(MonitorProgramTest, AnIncompleteOemLibraryEndsTheProgramAtItsStartWithNothingShown)
{
    const std::wstring folder = FreshFolder(L"oem-incomplete");
    const std::wstring program = folder + L"OrbentaMonitor.exe";
    const std::wstring library = folder + L"wendoc2.dll";
    ASSERT_TRUE(CopyFileW(m_program.c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(HostPath(ORBENTA_OEM_MISSING_LATER).c_str(), library.c_str(), FALSE));

    WatchedProcess& started = Start(program);
    EXPECT_TRUE(started.WaitForExit(kEndMs));
    EXPECT_EQ(started.ExitCode(), 0u);
    EXPECT_TRUE(started.MadeWindows().empty()) << started.MadeWindows().size() << " windows";
    EXPECT_EQ(m_peer.Accepted(), 0);
    // It ended before the settings were loaded.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kClientKey));

    m_processes.clear();
    DeleteFileW(program.c_str());
    DeleteFileW(library.c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace
