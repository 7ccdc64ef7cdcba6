// The status dialog's network side: its connections, the reconnect worker and the dump
// lines. Runs on the connections' threads and on the worker, never touching a window.

#include "monitor/status_dialog.h"

#include "monitor/text_format.h"
#include "settings/server_settings.h"
#include "ui/thread.h"

namespace {

const DWORD kReconnectSleepMs = 200;
// The worker tries on every eleventh pass: about 2 s after it starts, then every 2.2 s.
const int kPassesBeforeConnect = 10;
const DWORD kReconnectEndTimeoutMs = 10000;
const int kDumpLineSize = 1024;

} // namespace

VNetNotify* CPavixDlg::CreateFraming()
{
    VUserManagerConnection* notify = this;
    AddRef(notify);
    return notify;
}

void CPavixDlg::OnConnected()
{
    m_bVersionWanted = true;
}

void CPavixDlg::OnDisconnected()
{
    // The framing's own handling: the admin client's would also clear its connection value
    // and text, which the monitor leaves as they are.
    VNetFraming::OnDisconnected();
    ScopedLock lock(m_csReconnect);
    if (m_bClosing) {
        return;
    }
    if (m_pReconnectThread) {
        // The worker may have just connected and be about to end: it goes on instead.
        m_bLostSinceConnect = true;
        m_bReconnect = 1;
        return;
    }
    StartReconnectLocked();
}

int CPavixDlg::ConnectToServer()
{
    const VString host = theSettings.GetConnectHost();
    return Connect(host.c_str(), static_cast<int>(theSettings.GetConnectPort()), 0, nullptr, 0, 0);
}

void CPavixDlg::StartReconnectLocked()
{
    if (m_pReconnectThread || m_bClosing) {
        return;
    }
    m_bReconnect = 1;
    m_bLostSinceConnect = false;
    m_pReconnectThread = AfxBeginThread(ReconnectThreadProc, this);
    if (!m_pReconnectThread) {
        return;
    }
    // The thread object frees itself and its handle as the worker ends. The worker cannot
    // end before this lock is released, so the handle is still valid for a copy of our own.
    if (m_hReconnectThread) {
        CloseHandle(m_hReconnectThread);
        m_hReconnectThread = nullptr;
    }
    DuplicateHandle(GetCurrentProcess(), m_pReconnectThread->m_hThread, GetCurrentProcess(),
                    &m_hReconnectThread, SYNCHRONIZE, FALSE, 0);
}

UINT __cdecl CPavixDlg::ReconnectThreadProc(void* dialog)
{
    static_cast<CPavixDlg*>(dialog)->RunReconnect();
    return 0;
}

void CPavixDlg::RunReconnect()
{
    int passes = 0;
    for (;;) {
        {
            ScopedLock lock(m_csReconnect);
            if (!m_bReconnect) {
                m_pReconnectThread = nullptr;
                return;
            }
        }
        if (++passes > kPassesBeforeConnect) {
            passes = 0;
            {
                ScopedLock lock(m_csReconnect);
                m_bLostSinceConnect = false;
            }
            if (ConnectToServer() == 0) {
                OnWorkerConnected();
                // Ending and the disconnect notice decide under the same lock, so a loss
                // right after this connect always leaves a worker running.
                ScopedLock lock(m_csReconnect);
                if (!m_bLostSinceConnect) {
                    m_pReconnectThread = nullptr;
                    return;
                }
            }
        }
        Sleep(kReconnectSleepMs);
    }
}

void CPavixDlg::StopReconnect()
{
    HANDLE worker;
    {
        ScopedLock lock(m_csReconnect);
        m_bReconnect = 0;
        worker = m_hReconnectThread;
    }
    // No worker starts once the dialog is closing, so the handle stays as it is.
    if (worker) {
        WaitForSingleObject(worker, kReconnectEndTimeoutMs);
    }
}

bool CPavixDlg::CanBeFreed()
{
    // The worker touches the dialog until its thread ends, after it has cleared its pointer.
    return !m_hReconnectThread || WaitForSingleObject(m_hReconnectThread, 0) == WAIT_OBJECT_0;
}

void CPavixDlg::OnDumpBegin(int type)
{
    wchar_t line[kDumpLineSize];
    FormatText(line, kDumpLineSize, L"Dump Begin %d\r\n", type);
    OutputDebugStringW(line);
}

void CPavixDlg::OnDumpClient(int type, VConClientInfo* client)
{
    wchar_t line[kDumpLineSize];
    FormatText(line, kDumpLineSize, L"%d Name: %s, Login: %s, Version: %s, Peer: %s, Features: %d\r\n", type,
               client->name, client->login, client->version, client->peer, client->features);
    OutputDebugStringW(line);
}

void CPavixDlg::OnDumpEnd(int type)
{
    wchar_t line[kDumpLineSize];
    FormatText(line, kDumpLineSize, L"Dump Stop %d\r\n", type);
    OutputDebugStringW(line);
}
