/*
 * Runs the status window on the GUI thread: OnInitDialog sets up the services list, the
 * notification icon, the stored position and a one-second timer, then connects or starts the
 * reconnect worker. Each tick updates the service state and, while a connection is counted, fills
 * the list and version line from the server; otherwise it empties the list. Closing or minimising
 * only hides the window. OnDestroy marks the dialog closing under the reconnect lock before it
 * waits for the worker.
 */
#include "monitor/status_dialog.h"

#include "monitor/app.h"
#include "monitor/popup_menu.h"
#include "monitor/service_state.h"
#include "monitor/text_format.h"
#include "res/resource.h"
#include "settings/server_settings.h"
#include "ui/app.h"

namespace {

const UINT_PTR kRefreshTimer = 1;
const UINT kRefreshMs = 1000;
// Every tenth refresh puts the icon back should the notification area have lost it.
const int kTicksPerIconCheck = 10;
const wchar_t kTrayTip[] = L"Orbenta Monitor";
// The position is stored in the values with this prefix plus Left and Top.
const wchar_t kPositionPrefix[] = L"Ravelk";
const wchar_t kNoVersion[] = L"n/a";
const int kBulletSize = 16;

struct ListColumn
{
    UINT heading;
    int width;
};
// The order gives the subitem indexes UpsertServiceRow writes: 1 for active, 2 for count, 3 for
// licenses.
const ListColumn kColumns[] = {
    {IDS_COL_SERVICE, 120},
    {IDS_COL_ACTIVE, 100},
    {IDS_COL_AMOUNT, 70},
    {IDS_COL_LICENSES, 70},
};

// Shared by every refresh of the process.
int g_nTicks = 0;

// A program started minimised keeps the dialog hidden, with only its notification icon.
bool IsMinimisedShowCommand(int command)
{
    return command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE;
}

} // namespace

CPavixDlg::CPavixDlg(CWnd* parent)
    : CDialog(IDD_STATUS, parent), m_nTimer(0), m_szVersion(), m_bVersionWanted(false), m_bReconnect(0),
      m_bClosing(0), m_pReconnectThread(nullptr), m_bLostSinceConnect(false), m_hReconnectThread(nullptr),
      m_hIcon(LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_MONITOR)))
{
    // On Windows 9x, Start and Stop look for the server's executable in this module's folder.
    m_sysUtil.m_hModule = AfxGetResourceHandle();
}

CPavixDlg::~CPavixDlg()
{
    if (m_hReconnectThread) {
        CloseHandle(m_hReconnectThread);
    }
}

void CPavixDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SERVICES, m_list);
}

BOOL CPavixDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(theApp.m_szTitle);
    CreateShutdownEvent();
    SetWindowLongW(m_hWnd, GWL_EXSTYLE, GetWindowLongW(m_hWnd, GWL_EXSTYLE) & ~WS_EX_APPWINDOW);
    // Subclassed so the state line draws transparently over the dialog's background.
    m_stateLine.SubclassDlgItem(IDC_STATE, this);
    SetUpList();

    if (!m_tray.CreateTray(this, IDI_MONITOR, kTrayTip) || !m_tray.AddIcon()) {
        return FALSE;
    }
    theApp.RestoreWindowPos(kPositionPrefix, this);
    m_nTimer = SetTimer(m_hWnd, kRefreshTimer, kRefreshMs, nullptr);
    ShowWindow(IsMinimisedShowCommand(theApp.m_nCmdShow) ? SW_HIDE : SW_SHOWNORMAL);
    UpdateServiceState(m_hWnd);

    // The first connect runs here on the GUI thread; on failure the worker retries, started under
    // the lock that the network threads' disconnect notice also takes.
    if (ConnectToServer() != 0) {
        ScopedLock lock(m_csReconnect);
        StartReconnectLocked();
    }
    return TRUE;
}

void CPavixDlg::SetUpList()
{
    // Each bullet is 16 by 16; black in the bitmap becomes transparent through the mask. A row's
    // image index is the state the server reports for its service.
    m_imageList.Create(kBulletSize, kBulletSize, ILC_COLOR32 | ILC_MASK, 0, 1);
    HBITMAP bullets = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_STATE_BULLETS));
    if (bullets) {
        m_imageList.Add(bullets, RGB(0, 0, 0));
        DeleteObject(bullets);
    }
    // The dialog's image list destroys the bullets; the list only borrows them.
    const LONG style = GetWindowLongW(m_list.m_hWnd, GWL_STYLE);
    SetWindowLongW(m_list.m_hWnd, GWL_STYLE, style | LVS_SHAREIMAGELISTS);
    m_list.SetImageList(m_imageList.m_hImageList, LVSIL_SMALL);

    for (int column = 0; column < static_cast<int>(sizeof(kColumns) / sizeof(kColumns[0])); ++column) {
        m_list.InsertColumn(column, theApp.LoadLocalString(kColumns[column].heading), LVCFMT_LEFT,
                            kColumns[column].width);
    }
}

void CPavixDlg::OnTimer(UINT_PTR id)
{
    UpdateServiceState(m_hWnd);
    // An atomic read of a count that the network threads change.
    if (InterlockedCompareExchange(&m_lConnectedCount, 0, 0) != 0) {
        Refresh();
    } else {
        m_list.DeleteAllItems();
    }
    // With the one-second timer, this check comes about every 10 s.
    if (++g_nTicks >= kTicksPerIconCheck) {
        g_nTicks = 0;
        if (!m_tray.ModifyIcon()) {
            m_tray.AddIcon();
        }
    }
    CDialog::OnTimer(id);
}

// Both requests run here, on the GUI thread, and may each take up to 25 s against a server
// that does not answer.
void CPavixDlg::Refresh()
{
    ServiceStatList statistics;
    QueryStatistics(statistics);
    for (const ServiceStatEntry& entry : statistics) {
        UpsertServiceRow(entry.serviceuiname.c_str(), entry.servicestate, entry.active.c_str(),
                         entry.count.c_str(), entry.licenses.c_str());
    }
    // Reads and clears at once the flag OnConnected sets on a network thread, so each new
    // connection fetches the version once.
    if (m_bVersionWanted.exchange(false)) {
        m_szVersion[0] = L'\0';
    }
    if (m_szVersion[0] == L'\0') {
        RefreshVersionLine();
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

void CPavixDlg::RefreshVersionLine()
{
    wchar_t version[kServerVersionTextSize] = {};
    wchar_t unused[kServerVersionTextSize] = {};
    int value = 0;
    // Only the first text is shown; the number and the second text go unused.
    QueryServerVersion(&value, version, unused);
    if (version[0] == L'\0') {
        lstrcpynW(version, kNoVersion, kServerVersionTextSize);
    }
    const VString host = theSettings.GetConnectHost();
    // The localised format takes the version, or n/a, then the host.
    FormatText(m_szVersion, sizeof(m_szVersion) / sizeof(m_szVersion[0]),
               theApp.LoadLocalString(IDS_VERSION_FORMAT), version, host.c_str());
    SetDlgItemTextW(m_hWnd, IDC_VERSION, m_szVersion);
}

void CPavixDlg::UpsertServiceRow(const wchar_t* name, int image, const wchar_t* active, const wchar_t* count,
                                 const wchar_t* licenses)
{
    LVFINDINFOW find = {};
    find.flags = LVFI_STRING;
    find.psz = name;
    // Rows are keyed by service name, searched from the first row.
    int row = static_cast<int>(
        m_list.SendMessage(LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
    if (row == -1) {
        // A new service's row goes to the top with its bullet already set.
        row = m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE, 0, name, 0, 0, image, 0);
    }
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    m_list.SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    if (item.iImage != image) {
        item.iImage = image;
        m_list.SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    m_list.SetItemText(row, 1, active);
    m_list.SetItemText(row, 2, count);
    m_list.SetItemText(row, 3, licenses);
}

BOOL CPavixDlg::PreTranslateMessage(MSG* msg)
{
    // PreTranslateMessage also sees the child controls' messages, so a right press anywhere on the
    // dialog opens the menu and is swallowed.
    if (msg->message == WM_RBUTTONDOWN) {
        // A chosen command comes to the dialog, which passes it through its owner to the
        // application object.
        MonitorMenu menu;
        menu.Track(m_hWnd);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

BOOL CPavixDlg::OnCmdMsg(UINT id, int code)
{
    if (OnServiceCommand(m_hWnd, m_sysUtil, id, code)) {
        return TRUE;
    }
    return CDialog::OnCmdMsg(id, code);
}

void CPavixDlg::OnOK() {}

void CPavixDlg::OnCancel()
{
    ShowWindow(SW_HIDE);
}

void CPavixDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (IsIconic(m_hWnd)) {
        ShowWindow(SW_HIDE);
    }
}

HCURSOR CPavixDlg::OnQueryDragIcon()
{
    return m_hIcon;
}

void CPavixDlg::OnDestroy()
{
    {
        ScopedLock lock(m_csReconnect);
        m_bClosing = 1;
    }
    theApp.SaveWindowPos(kPositionPrefix, this);
    if (m_nTimer) {
        KillTimer(m_hWnd, m_nTimer);
        m_nTimer = 0;
    }
    // Waits up to 10 s for the worker to end.
    StopReconnect();
    m_tray.DeleteIcon();
    VNetExit(nullptr);
    CDialog::OnDestroy();
}
