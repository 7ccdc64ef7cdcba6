// The status dialog's refresh against the loopback admin peer: rows, bullets, the version
// line, show commands, the notification icon put back, the state line's colouring, the
// image list and the dump lines.
#include "tests/monitor/status_fixture.h"

#include "admin/connection.h"
#include "admin/messages.h"
#include "monitor/tray.h"
#include "res/resource.h"
#include "tests/admin/param_bytes.h"
#include "tests/monitor/screen_probe.h"
#include "tests/support/screenshot.h"
#include "tests/support/wait_until.h"

#include <commctrl.h>
#include <shellapi.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using RowList = std::vector<ListRow>;

TEST_F(StatusDialogTest, TheFirstRefreshListsTheEntriesBottomUpAndLaterOnesUpdateInPlace)
{
    ServeStatistics({{"Alpha", 0, "1", "2", "3"}, {"Beta", 1, "4", "5", "6"}, {"Gamma", 2, "7", "8", "9"}});
    OpenDialog();
    Tick();
    EXPECT_EQ(Rows(), (RowList{{L"Gamma", 2, L"7", L"8", L"9"},
                               {L"Beta", 1, L"4", L"5", L"6"},
                               {L"Alpha", 0, L"1", L"2", L"3"}}));

    // Only Alpha's values change, and its row stays at the bottom instead of moving.
    ServeStatistics(
        {{"Alpha", 3, "10", "20", "30"}, {"Beta", 1, "4", "5", "6"}, {"Gamma", 2, "7", "8", "9"}});
    Tick();
    EXPECT_EQ(Rows(), (RowList{{L"Gamma", 2, L"7", L"8", L"9"},
                               {L"Beta", 1, L"4", L"5", L"6"},
                               {L"Alpha", 3, L"10", L"20", L"30"}}));
}

TEST_F(StatusDialogTest, NamesDifferingOnlyInCaseShareARowAndTheLaterEntryWins)
{
    ServeStatistics({{"Fax Gateway", 0, "1", "1", "1"}, {"FAX GATEWAY", 3, "9", "8", "7"}});
    OpenDialog();
    Tick();
    // The row keeps the first spelling, Fax Gateway, but takes the later entry's state and values.
    EXPECT_EQ(Rows(), (RowList{{L"Fax Gateway", 3, L"9", L"8", L"7"}}));
}

TEST_F(StatusDialogTest, AnEntryMissingFromALaterReplyKeepsItsRowAndLastValues)
{
    ServeStatistics({{"Alpha", 1, "1", "2", "3"}, {"Beta", 1, "4", "5", "6"}});
    OpenDialog();
    Tick();
    ServeStatistics({{"Alpha", 2, "7", "7", "7"}});
    Tick();
    // Beta is not in the second reply, so its row keeps 4, 5, 6; Alpha was inserted first and so
    // stays below it.
    EXPECT_EQ(Rows(), (RowList{{L"Beta", 1, L"4", L"5", L"6"}, {L"Alpha", 2, L"7", L"7", L"7"}}));
}

// The colour a user sees in the middle of a row's bullet.
COLORREF BulletColour(const Screenshot& shot, HWND list, int row)
{
    // LVIR_ICON goes in left, as LVM_GETITEMRECT expects. The rectangle comes back in the list's
    // client coordinates and is moved to screen coordinates for the screenshot.
    RECT icon = {LVIR_ICON, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&icon));
    POINT centre = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    ClientToScreen(list, &centre);
    return shot.At(centre.x, centre.y);
}

// Channel 0 is red, 1 green and 2 blue in a 0xRRGGBB value. For 0x2050E0 and channel 2: 224 is at
// least 32+60 and 80+60, so the result is true.
bool Dominates(std::uint32_t rgb, int channel)
{
    const int parts[] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                         static_cast<int>(rgb & 0xFF)};
    for (int other = 0; other < 3; ++other) {
        if (other != channel && parts[channel] < parts[other] + 60) {
            return false;
        }
    }
    return true;
}

TEST_F(StatusDialogTest, StatesZeroToThreeShowTheirBulletsAndOtherNumbersNone)
{
    ServeStatistics({{"s7", 7, "", "", ""},
                     {"s4", 4, "", "", ""},
                     {"s-1", -1, "", "", ""},
                     {"s3", 3, "", "", ""},
                     {"s2", 2, "", "", ""},
                     {"s1", 1, "", "", ""},
                     {"s0", 0, "", "", ""}});
    OpenDialog();
    Tick();
    const RowList rows = Rows();
    ASSERT_EQ(rows.size(), 7u);
    // The reply listed s7 first, so rows appear in reverse. The image index equals the state even
    // for -1, 4 and 7; the screenshot checks that these draw no bullet.
    const int states[] = {0, 1, 2, 3, -1, 4, 7};
    for (size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row].image, states[row]) << rows[row];
    }

    // The dialog is brought to the front and the loop runs 300 ms so it is painted before the
    // shot.
    SetForegroundWindow(Dialog());
    RunLoopUntil([] { return false; }, 300);
    Screenshot shot;
    ASSERT_TRUE(TakeScreenshot(ORBENTA_SCREENSHOT_FOLDER, "status-bullets", shot));
    const HWND list = Item(IDC_SERVICES);
    const std::uint32_t blue = BulletColour(shot, list, 0);
    const std::uint32_t green = BulletColour(shot, list, 1);
    const std::uint32_t yellow = BulletColour(shot, list, 2);
    const std::uint32_t red = BulletColour(shot, list, 3);
    EXPECT_TRUE(Dominates(blue, 2)) << std::hex << blue;
    EXPECT_TRUE(Dominates(green, 1)) << std::hex << green;
    // Yellow needs high red and green and low blue, so a single dominant channel cannot describe
    // it.
    EXPECT_TRUE((yellow >> 16 & 0xFF) > 0xB0 && (yellow >> 8 & 0xFF) > 0xB0 && (yellow & 0xFF) < 0x80)
        << std::hex << yellow;
    EXPECT_TRUE(Dominates(red, 0)) << std::hex << red;
    // No bullet: the list's own background.
    const std::uint32_t background = GetSysColor(COLOR_WINDOW);
    // GetSysColor gives 0x00BBGGRR, so red and blue are swapped to compare with the screenshot:
    // 0x00F0E0D0 becomes 0xD0E0F0.
    const std::uint32_t backgroundRgb =
        (background & 0xFF) << 16 | (background & 0xFF00) | (background >> 16 & 0xFF);
    for (int row = 4; row < 7; ++row) {
        EXPECT_EQ(BulletColour(shot, list, row), backgroundRgb) << "row " << row;
    }
}

TEST_F(StatusDialogTest, TheVersionLineReadsVersionOnHostAndIsAskedForOncePerConnection)
{
    OpenDialog();
    // Before the first tick the line shows only the placeholder.
    EXPECT_EQ(ItemText(IDC_VERSION), L"Server...");
    Tick();
    EXPECT_EQ(ItemText(IDC_VERSION), L"V5.0.12 on server1");
    Tick();
    Tick();
    // Each of the three ticks asks for statistics, but the version is asked for only once on this
    // connection.
    EXPECT_EQ(RequestsSeen(ReqServerVersion), 1);
    EXPECT_EQ(RequestsSeen(ReqStatistics), 3);
}

TEST_F(StatusDialogTest, AFailedVersionRequestShowsNaUntilTheNextConnectionAsksAgain)
{
    // The peer gives no reply to the version request.
    m_peer.ClearReply(ReqServerVersion);
    OpenDialog();
    Tick();
    EXPECT_EQ(ItemText(IDC_VERSION), L"Vn/a on server1");
    Tick();
    EXPECT_EQ(RequestsSeen(ReqServerVersion), 1);

    // A new connection: the version is wanted again, and the line keeps its text until then.
    ServeVersion(L"5.0.13");
    // The peer closes the connection, and the dialog connects again by itself; this shows as the
    // second accept.
    ASSERT_TRUE(m_peer.Close());
    ASSERT_TRUE(m_peer.WaitForAccepted(2, 10000));
    // Waiting without the program's loop: no timer tick may refresh meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return m_pDlg->m_lConnectedCount == 1; }, 5000));
    EXPECT_EQ(ItemText(IDC_VERSION), L"Vn/a on server1");
    Tick();
    EXPECT_EQ(ItemText(IDC_VERSION), L"V5.0.13 on server1");
    EXPECT_EQ(RequestsSeen(ReqServerVersion), 1);
}

TEST_F(StatusDialogTest, TheVersionLineIsCutTo254Characters)
{
    // The longest version the client reads, behind "V" and before " on server1".
    ServeVersion(std::wstring(254, L'9'));
    OpenDialog();
    Tick();
    // 1 + 253 = 254: the whole line is limited to 254 characters, so " on server1" and one digit
    // are lost.
    EXPECT_EQ(ItemText(IDC_VERSION), L"V" + std::wstring(253, L'9'));
}

TEST_F(StatusDialogTest, AnIconTheNotificationAreaLostIsBackWithinTenTicks)
{
    OpenDialog();
    const HWND tray = TrayWindow();
    ASSERT_TRUE(IconPresent(tray));
    // Removed from outside, as when the shell starts anew.
    NOTIFYICONDATAW data = {};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = tray;
    data.uID = ID_TRAYICON;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(IconPresent(tray));
    for (int tick = 0; tick < 10; ++tick) {
        Tick();
    }
    EXPECT_TRUE(IconPresent(tray));
}

TEST_F(StatusDialogTest, MinimisedShowCommandsKeepTheDialogHiddenOthersShowIt)
{
    const struct
    {
        int command;
        bool visible;
    } cases[] = {
        {SW_SHOWMINNOACTIVE, false}, {SW_SHOWMINIMIZED, false}, {SW_MINIMIZE, false}, {SW_HIDE, true},
        {SW_SHOWMAXIMIZED, true},    {SW_SHOWNORMAL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        OpenDialog(c.command);
        EXPECT_EQ(IsWindowVisible(Dialog()) != FALSE, c.visible);
        EXPECT_FALSE(IsIconic(Dialog()));
        CloseDialog();
        // Each case frees its dialog so the next OpenDialog starts fresh.
        ASSERT_TRUE(FreeDialog());
    }
}

TEST_F(StatusDialogTest, TheStateLineIsDrawnTransparentOnTheDialogsBackground)
{
    OpenDialog();
    const HDC dc = GetDC(Dialog());
    const HWND stateLine = Item(IDC_STATE);
    // For the state line the dialog returns the hollow stock brush and makes the DC transparent,
    // so the text sits on the dialog's background.
    EXPECT_EQ(SendMessageW(Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(stateLine)),
              reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_TRUE(GetWindowLongW(stateLine, GWL_STYLE) & SS_NOTIFY);
    // The version line keeps the dialog's own colouring.
    SetBkMode(dc, OPAQUE);
    // The DC is set opaque first, so a transparent mode here could come only from this call.
    EXPECT_NE(SendMessageW(Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(Item(IDC_VERSION))),
              reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)));
    ReleaseDC(Dialog(), dc);
}

TEST_F(StatusDialogTest, TheListOnlyBorrowsTheBulletsSoTheyOutliveItsWindow)
{
    OpenDialog();
    const HWND list = Item(IDC_SERVICES);
    const HIMAGELIST bullets =
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(bullets, nullptr);
    // Four images, one bullet for each of states 0 to 3.
    EXPECT_EQ(ImageList_GetImageCount(bullets), 4);
    // With LVS_SHAREIMAGELISTS the list does not destroy the image list when its window goes away.
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_SHAREIMAGELISTS);
    CloseDialog();
    EXPECT_FALSE(IsWindow(list));
    // Still the dialog's: its own destruction frees the list, once.
    EXPECT_EQ(ImageList_GetImageCount(bullets), 4);
}

// Lines written to the debugger output while it is installed.
class DebugOutput
{
public:
    // Registered first in the handler chain; the static s_pCurrent lets the context-free handler
    // reach this instance, so only one instance can collect at a time.
    DebugOutput() : m_handler(AddVectoredExceptionHandler(1, &DebugOutput::Handler)) { s_pCurrent = this; }
    ~DebugOutput()
    {
        RemoveVectoredExceptionHandler(m_handler);
        s_pCurrent = nullptr;
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info)
    {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        // OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text's address in
        // ExceptionInformation[1].
        if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2 && s_pCurrent) {
            const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
            std::lock_guard<std::mutex> lock(s_pCurrent->m_mutex);
            s_pCurrent->m_lines.push_back(text);
        }
        // The search continues, so the exception's normal handling still takes place after the
        // copy.
        return EXCEPTION_CONTINUE_SEARCH;
    }

    static DebugOutput* s_pCurrent;
    PVOID m_handler;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
DebugOutput* DebugOutput::s_pCurrent = nullptr;

TEST_F(StatusDialogTest, AClientDumpGoesToTheDebuggerOutputLineByLine)
{
    DebugOutput output;
    OpenDialog();
    // The dialog's connect can complete before the peer's thread has accepted it.
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 10000));
    // Begin, one entry and end of a dump, all tagged 5. The dialog is expected to write each one
    // as its own line ending in CR LF.
    ASSERT_TRUE(m_peer.SendCall(MsgDump, {IntBytes(DumpBegin), IntBytes(5)}));
    ASSERT_TRUE(m_peer.SendCall(MsgDump, {IntBytes(DumpEntry), IntBytes(5), WideBytes(L"Reception"),
                                          WideBytes(L"anna"), WideBytes(L"3.2.1"), WideBytes(L"10.0.0.7"),
                                          IntBytes(12)}));
    ASSERT_TRUE(m_peer.SendCall(MsgDump, {IntBytes(DumpEnd), IntBytes(5)}));
    ASSERT_TRUE(WaitUntil([&] { return output.Lines().size() >= 3; }, 5000));
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{
                  "Dump Begin 5\r\n",
                  "5 Name: Reception, Login: anna, Version: 3.2.1, Peer: 10.0.0.7, Features: 12\r\n",
                  "Dump Stop 5\r\n",
              }));
}

} // namespace
