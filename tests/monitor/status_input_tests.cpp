// The status dialog driven as a user drives it: right clicks, keys, closing and minimising,
// and Settings and Quit chosen from its menu.
#include "tests/monitor/status_fixture.h"

#include "monitor/app.h"
#include "res/resource.h"
#include "tests/monitor/screen_probe.h"
#include "tests/support/gui_driver.h"
#include "tests/support/wait_until.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Menu texts as MenuTexts reports them: mnemonics keep their '&' and the separator reads "-".
const std::vector<std::wstring> kMenu = {L"&Settings...", L"-", L"&Quit"};

class StatusInputTest : public StatusDialogTest
{
protected:
    void OpenInFront()
    {
        OpenDialog();
        SetForegroundWindow(Dialog());
        // The focus change is handled through messages, so the loop must run for it to take
        // effect.
        ASSERT_TRUE(RunLoopUntil([&] { return GetForegroundWindow() == Dialog(); }, 5000));
    }

    // Runs the program's loop on this thread while the user acts from another one.
    void UserActs(const std::function<void()>& user)
    {
        // The flag is written by the user thread and read by the loop on this one, hence atomic.
        std::atomic<bool> done{false};
        std::thread thread([&] {
            user();
            done = true;
        });
        // This thread keeps dispatching, so the dialog and its menu react to the input the other
        // thread sends.
        RunLoopUntil([&] { return done.load(); }, 30000);
        thread.join();
    }

    // The user right-clicks at the point and reads the menu that opens, then closes it.
    std::vector<std::wstring> MenuAfterRightClickAt(POINT where)
    {
        std::vector<std::wstring> texts;
        UserActs([&] {
            ClickAt(where, true);
            // If no menu opens, texts stays empty and the comparison with kMenu fails.
            if (WaitUntil([] { return OpenMenu() != nullptr; })) {
                texts = MenuTexts(OpenMenu());
                PressKey(VK_ESCAPE);
                // Waiting until the menu has closed keeps the next right click from finding it
                // still open.
                WaitUntil([] { return OpenMenu() == nullptr; });
            }
        });
        return texts;
    }

    // The user chooses the menu's item at index after a right click on the state line.
    void ChooseFromMenu(int index)
    {
        UserActs([&] {
            // Indexes count the separator: 0 is Settings and 2 is Quit.
            ClickAt(CenterOf(Item(IDC_STATE)), true);
            if (WaitUntil([] { return OpenMenu() != nullptr; })) {
                ClickAt(MenuItemCentre(OpenMenu(), index));
            }
        });
    }
};

TEST_F(StatusInputTest, ARightClickOnTheListAButtonOrTheStateLineOpensTheMenu)
{
    OpenInFront();
    for (int id : {IDC_SERVICES, IDC_STOP, IDC_STATE, IDC_VERSION}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(MenuAfterRightClickAt(CenterOf(Item(id))), kMenu);
    }
    EXPECT_TRUE(IsWindowVisible(Dialog()));
}

TEST_F(StatusInputTest, EnterChangesNothingEscHidesAndTheDialogGoesOn)
{
    OpenInFront();
    UserActs([] { PressKey(VK_RETURN); });
    // The condition never holds; this only gives the key 300 ms to be handled before the check.
    RunLoopUntil([] { return false; }, 300);
    EXPECT_TRUE(IsWindowVisible(Dialog()));

    UserActs([] { PressKey(VK_ESCAPE); });
    EXPECT_TRUE(RunLoopUntil([&] { return !IsWindowVisible(Dialog()); }, 5000));
    // Hidden, it still refreshes.
    ServeStatistics({{"Alpha", 1, "1", "1", "1"}});
    Tick();
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(StatusInputTest, TheCloseBoxAndMinimisingHideTheDialogWithoutEndingIt)
{
    OpenInFront();
    SendMessageW(Dialog(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(RunLoopUntil([&] { return !IsWindowVisible(Dialog()); }, 5000));
    EXPECT_TRUE(IsWindow(Dialog()));

    ShowWindow(Dialog(), SW_SHOWNORMAL);
    ShowWindow(Dialog(), SW_MINIMIZE);
    EXPECT_TRUE(RunLoopUntil([&] { return !IsWindowVisible(Dialog()); }, 5000));
    EXPECT_TRUE(IsWindow(Dialog()));
    // Closing and minimising kept the single connection.
    EXPECT_EQ(m_pDlg->m_lConnectedCount, 1);
}

TEST_F(StatusInputTest, QuitFromTheMenuSavesThePositionRemovesTheIconAndEndsTheLoop)
{
    OpenInFront();
    // The position the Quit path is expected to write to the registry.
    SetWindowPos(Dialog(), nullptr, 130, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const HWND tray = TrayWindow();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(IconPresent(tray));

    ChooseFromMenu(2);
    // Quit destroys the frame, whose quit message ends the loop and sets m_bQuit.
    ASSERT_TRUE(RunLoopUntil([&] { return m_bQuit; }, 30000));
    EXPECT_FALSE(IsWindow(m_hFrame));
    EXPECT_FALSE(IsWindow(Dialog()));
    DWORD left = 0;
    DWORD top = 0;
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kServerKey, L"RavelkLeft", left));
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kServerKey, L"RavelkTop", top));
    EXPECT_EQ(left, 130u);
    EXPECT_EQ(top, 120u);
    EXPECT_FALSE(IconPresent(tray));
    EXPECT_EQ(m_pDlg->m_lConnectedCount, 0);
}

HWND SettingsSheet()
{
    // Found by its title, which is the application title followed by " Settings".
    return ShownWindow(L"Orbenta Monitor Settings");
}

TEST_F(StatusInputTest, SettingsThenCancelClosesTheConnectionAndTheWorkerMakesANewOne)
{
    OpenInFront();
    // The first connection must be in place, so that the close seen later belongs to it.
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    std::wstring host;
    UserActs([&] {
        ClickAt(CenterOf(Item(IDC_STATE)), true);
        if (!WaitUntil([] { return OpenMenu() != nullptr; })) {
            return;
        }
        ClickAt(MenuItemCentre(OpenMenu(), 0));
        if (!WaitUntil([] { return SettingsSheet() != nullptr; })) {
            return;
        }
        const HWND sheet = SettingsSheet();
        wchar_t text[64] = {};
        // The server field lives on the sheet's current page, not on the sheet itself.
        const HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        GetDlgItemTextW(page, IDC_SERVER, text, 64);
        host = text;
        ClickAt(CenterOf(GetDlgItem(sheet, IDCANCEL)));
        WaitUntil([] { return SettingsSheet() == nullptr; });
    });
    EXPECT_EQ(host, kServerHost);
    EXPECT_TRUE(m_peer.WaitForClientClosed(5000));
    // A second accepted connection shows the worker connected again after Cancel.
    EXPECT_TRUE(m_peer.WaitForAccepted(2, 10000));
}

} // namespace
