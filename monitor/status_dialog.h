#ifndef MONITOR_STATUS_DIALOG_H
#define MONITOR_STATUS_DIALOG_H

#include "admin/connection.h"
#include "monitor/back_color.h"
#include "monitor/tray.h"
#include "net/net.h"
#include "net/sync.h"
#include "settings/system.h"
#include "ui/dialog.h"
#include "ui/imagelist.h"
#include "ui/listctrl.h"

#include <windows.h>

#include <atomic>

class CWinThread;

// The one window a user sees: the server's service state with Start and Stop, the version
// line and the per-service statistics, refreshed once a second. It is also the program's
// network instance and the admin connection's notification object: every connection it
// opens reports to it. It keeps one connection to the server's admin port and starts a
// reconnect worker whenever there is none, owns the notification-area icon, and hides
// instead of closing.
//
// Threads: window handlers, the refresh and the first Connect run on the GUI thread;
// OnConnected and OnDisconnected on a connection's I/O thread; the dump notifications on
// its receiver thread; the reconnect worker on its own. The worker's state is guarded by
// m_csReconnect; the version line is asked for again through an atomic mark.
class CPavixDlg : public CDialog, public VUserManagerConnection, public VNet
{
public:
    explicit CPavixDlg(CWnd* parent = nullptr);
    ~CPavixDlg() override;

    // Every new connection reports to this object, with a reference of its own.
    VNetNotify* CreateFraming() override;
    // I/O thread: the next refresh asks for the server's version again.
    void OnConnected() override;
    // I/O thread: wakes the waiting requests and makes sure a reconnect worker runs.
    void OnDisconnected() override;
    // Receiver thread: the client dump, to the debugger output.
    void OnDumpBegin(int type) override;
    void OnDumpClient(int type, VConClientInfo* client) override;
    void OnDumpEnd(int type) override;

    // A right click on the dialog or any of its controls opens the Settings/Quit menu.
    BOOL PreTranslateMessage(MSG* msg) override;
    // Start and Stop; everything else goes the dialog's way to the application object.
    BOOL OnCmdMsg(UINT id, int code) override;

    // Finds the row by display name (whole text, any letter case) or adds it at the top,
    // then sets its bullet and the three counts.
    void UpsertServiceRow(const wchar_t* name, int image, const wchar_t* active, const wchar_t* count,
                          const wchar_t* licenses);

    // False while a reconnect worker may still touch the dialog: it must not be freed then.
    bool CanBeFreed();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Enter changes nothing.
    void OnOK() override;
    // Esc, the close box and WM_CLOSE hide the dialog.
    void OnCancel() override;
    void OnTimer(UINT_PTR id) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    HCURSOR OnQueryDragIcon() override;
    // On the reconnect worker, right after its Connect succeeded and before it decides
    // whether to end. Empty: tests hold the worker here to lose the new connection first.
    virtual void OnWorkerConnected() {}

private:
    static UINT __cdecl ReconnectThreadProc(void* dialog);
    void RunReconnect();
    // Starts a worker unless one runs or the dialog is closing; m_csReconnect held.
    void StartReconnectLocked();
    // Tells the worker to stop and waits for its thread to end, at most 10 s.
    void StopReconnect();
    int ConnectToServer();

    void SetUpList();
    void Refresh();
    void RefreshVersionLine();

    VSystemUtil m_sysUtil;
    CListCtrl m_list;
    CImageList m_imageList;
    CBackColor m_stateLine;
    VTray m_tray;
    UINT_PTR m_nTimer;
    // Empty: the next refresh asks for the server's version. GUI thread only.
    wchar_t m_szVersion[255];
    // Set by OnConnected: the GUI thread empties m_szVersion at its next refresh.
    std::atomic<bool> m_bVersionWanted;

    VCriticalSection m_csReconnect;
    LONG m_bReconnect;
    LONG m_bClosing;
    CWinThread* m_pReconnectThread;
    // A disconnect came while the worker ran: it must not end on a connect it made before.
    bool m_bLostSinceConnect;
    // A handle of our own on the latest worker's thread, open until the dialog is freed.
    HANDLE m_hReconnectThread;

    HICON m_hIcon;
};

#endif
