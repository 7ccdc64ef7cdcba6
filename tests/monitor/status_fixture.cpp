#include "tests/monitor/status_fixture.h"

#include "admin/connection.h"
#include "monitor/app.h"
#include "net/winsock.h"
#include "res/resource.h"
#include "settings/server_settings.h"
#include "tests/admin/param_bytes.h"
#include "tests/support/wait_until.h"

#include <commctrl.h>

#include <cstring>
#include <ostream>

const wchar_t kServerHost[] = L"server1";

namespace {

// Primary language id of English, the same value as LANG_ENGLISH.
const BYTE kEnglish = 9;
// Bounds a stall that is never ended, so a held lookup still returns after 60 s instead of
// blocking the worker for good.
const DWORD kStallLimitMs = 60000;
// Short enough that a request the peer leaves unanswered fails within a case.
const DWORD kCallTimeoutMs = 1500;

// Keeps only the low byte of each wide character, which is exact for ASCII text such as the host
// name and the row fields printed on failure.
std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; *text; ++text) {
        narrow += static_cast<char>(*text);
    }
    return narrow;
}

// The buffer starts zeroed, so a cell the control leaves unwritten reads back as an empty string;
// text over 511 characters is cut.
std::wstring ListText(HWND list, int row, int column)
{
    wchar_t text[512] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

} // namespace

// The tick count is logged before the stall wait, so a held lookup counts as an attempt at the
// moment it began.
hostent* ServerResolver::ResolveHost(const char* name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lookups.push_back(GetTickCount());
    }
    // Manual-reset event, created signalled: it passes at once unless Stall reset it, and a
    // time-out also falls through to the normal answer.
    WaitForSingleObject(m_hRunning, kStallLimitMs);
    // A down server or any other name gives nullptr, as an unknown host does.
    if (!m_bUp || Narrow(kServerHost) != name) {
        return nullptr;
    }
    // Static storage keeps the returned entry valid after return; every call writes the same
    // values into it.
    static in_addr loopback;
    static char* addresses[] = {reinterpret_cast<char*>(&loopback), nullptr};
    static hostent entry;
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    entry.h_addrtype = AF_INET;
    entry.h_length = sizeof(loopback);
    entry.h_addr_list = addresses;
    return &entry;
}

void ServerResolver::Stall()
{
    // While the event is reset, every lookup blocks in ResolveHost until EndStall or the 60 s
    // limit.
    ResetEvent(m_hRunning);
}

void ServerResolver::EndStall()
{
    SetEvent(m_hRunning);
}

// Returns a copy under the lock, because lookups are appended from the dialog's worker thread.
std::vector<DWORD> ServerResolver::Lookups()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lookups;
}

// All five fields take part, so EXPECT_EQ on rows checks the icon as well as the texts; operator<<
// below prints the rows when such a check fails.
bool ListRow::operator==(const ListRow& other) const
{
    return service == other.service && image == other.image && active == other.active &&
           count == other.count && licenses == other.licenses;
}

std::ostream& operator<<(std::ostream& out, const ListRow& row)
{
    return out << Narrow(row.service.c_str()) << " [" << row.image << "] " << Narrow(row.active.c_str())
               << " " << Narrow(row.count.c_str()) << " " << Narrow(row.licenses.c_str());
}

void StatusDialogTest::SetUp()
{
    ProductKeysTest::SetUp();
    // The previous platform is kept so TearDown can put it back.
    m_pKeysPlatform = SetPlatform(&m_resolver);
    ASSERT_EQ(StartWinsock(), 1);
    ASSERT_NE(m_peer.Port(), 0);
    theApp.m_language = kEnglish;
    lstrcpynW(theApp.m_szTitle, L"Orbenta Monitor", sizeof(theApp.m_szTitle) / sizeof(theApp.m_szTitle[0]));
    theSettings.SetConnectionType(ConnectionTypeRemote);
    theSettings.SetServer(kServerHost, static_cast<DWORD>(m_peer.Port()));
    // Default answers, so the dialog's first connection gets a version and an empty list.
    ServeVersion(L"5.0.12");
    ServeStatistics({});
}

void StatusDialogTest::TearDown()
{
    // Ends any stall first; otherwise a worker held in a lookup could keep FreeDialog waiting.
    m_resolver.EndStall();
    if (m_hFrame) {
        CloseDialog();
    }
    // If the worker never ends, FreeDialog leaves the dialog allocated and this check fails the
    // case.
    if (m_pDlg) {
        EXPECT_TRUE(FreeDialog());
    }
    theApp.m_pMainWnd = nullptr;
    // Undone in the reverse order of SetUp: platform first, then the base fixture.
    SetPlatform(m_pKeysPlatform);
    ProductKeysTest::TearDown();
}

void StatusDialogTest::OpenDialog(int showCommand, CPavixDlg* dialog)
{
    // Set before the frame and the dialog are created.
    theApp.m_nCmdShow = showCommand;
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, theApp.m_szTitle));
    m_hFrame = frame->m_hWnd;
    theApp.m_pMainWnd = frame;
    m_pDlg = dialog ? dialog : new CPavixDlg(nullptr);
    // Set before Create, so the short time-out already applies to the first connection.
    m_pDlg->m_dwCallTimeout = kCallTimeoutMs;
    theApp.m_pStatusDlg = m_pDlg;
    ASSERT_TRUE(m_pDlg->Create(IDD_STATUS, frame));
}

DWORD StatusDialogTest::CloseDialog()
{
    const DWORD start = GetTickCount();
    // The frame may already be gone, for example after Quit destroyed it.
    if (IsWindow(m_hFrame)) {
        DestroyWindow(m_hFrame);
    }
    m_hFrame = nullptr;
    // Destroying the main window posted the quit message of the program's loop.
    MSG quit;
    // Removed so that the stale quit does not end a later RunLoopUntil.
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return GetTickCount() - start;
}

bool StatusDialogTest::FreeDialog()
{
    m_pDlg->DestroyWindow();
    // Polls every 50 ms for at most 20 s.
    if (!WaitUntil([this] { return m_pDlg->CanBeFreed(); }, 20000, 50)) {
        return false;
    }
    delete m_pDlg;
    m_pDlg = nullptr;
    theApp.m_pStatusDlg = nullptr;
    return true;
}

void StatusDialogTest::Tick()
{
    // Sent, not posted, so the refresh handler for timer id 1 has run when Tick returns.
    SendMessageW(Dialog(), WM_TIMER, 1, 0);
}

bool StatusDialogTest::RunLoopUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        // Drains the whole queue before checking done(); WM_QUIT stops the loop at once and sets
        // m_bQuit.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                m_bQuit = true;
                return done();
            }
            if (!theApp.PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (done()) {
            return true;
        }
        // Unsigned subtraction keeps the elapsed time right across a tick-count wrap.
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        // Wakes on new input or after 10 ms, so conditions set by other threads and the time-out
        // are checked.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void StatusDialogTest::ServeStatistics(const std::vector<ServedEntry>& entries)
{
    // Values are inserted as given, so they must be plain XML text. For example {"Alpha", 1, "1",
    // "1", "1"} gives one entry with serviceuiname="Alpha" servicestate="1" and active, count and
    // licenses all "1".
    std::string xml = "<statistics>";
    for (const ServedEntry& entry : entries) {
        xml += "<entry service=\"svc\" serviceuiname=\"" + entry.name + "\" servicestate=\"" +
               std::to_string(entry.state) + "\" active=\"" + entry.active + "\" count=\"" + entry.count +
               "\" licenses=\"" + entry.licenses + "\"/>";
    }
    xml += "</statistics>";
    // The reply holds a leading 0 followed by the XML.
    m_peer.SetReply(ReqStatistics, {IntBytes(0), NarrowBytes(xml)});
}

void StatusDialogTest::ServeVersion(const std::wstring& version)
{
    m_peer.SetReply(ReqServerVersion, {IntBytes(0), IntBytes(0), WideBytes(version), WideBytes(L"")});
}

int StatusDialogTest::RequestsSeen(uint32_t callId)
{
    int seen = 0;
    for (const PeerMessage& message : m_peer.Messages()) {
        seen += message.callId == callId ? 1 : 0;
    }
    return seen;
}

HWND StatusDialogTest::TrayWindow()
{
    HWND tray = nullptr;
    // Passing the previous match as the child-after window continues the search across all
    // top-level windows of that class with an empty title.
    while ((tray = FindWindowExW(nullptr, tray, L"UiFrameWnd", L"")) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(tray, &process);
        if (process == GetCurrentProcessId()) {
            return tray;
        }
    }
    return nullptr;
}

std::wstring StatusDialogTest::ItemText(int id) const
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(Dialog(), id, text, 1024);
    return text;
}

std::vector<ListRow> StatusDialogTest::Rows() const
{
    const HWND list = Item(IDC_SERVICES);
    std::vector<ListRow> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        LVITEMW item = {};
        // Only the image index is asked for here; the four texts are read separately.
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // Columns 0 to 3 fill service, active, count and licenses in that order.
        rows.push_back({ListText(list, row, 0), item.iImage, ListText(list, row, 1), ListText(list, row, 2),
                        ListText(list, row, 3)});
    }
    return rows;
}
