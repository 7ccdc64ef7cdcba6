/*
 * DialogLikeLog keeps what a DialogLikeNet's handlers report and can hold a handler, or an attach,
 * at a HoldPoint until the test lets it go. DialogLikeNet passes each notification to its framing
 * base where it has one, then to the log, and copies the log pointer first because a held thread
 * may outlive the object. DialogAtExitTest makes the dialog in a FreedObjectRoom and counts live
 * library objects before and after. At teardown it lets a held handler go, exits and frees the
 * dialog if the test did not, and waits for the count to return to its start.
 */
#include "tests/support/dialog_like_net.h"

#include "net/unknown.h"
#include "net/winsock.h"
#include "tests/support/loopback_net.h"
#include "tests/support/wait_until.h"

// The hold point is closed and the flag set under the mutex, so the next Handle stops; calling it
// twice before a handler runs still holds only one, since Handle clears the flag.
void DialogLikeLog::HoldNext()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold.Close();
    m_bHoldNext = true;
}

void DialogLikeLog::LetGo()
{
    m_hold.LetGo();
}

bool DialogLikeLog::WaitForHeld(DWORD timeout)
{
    return m_hold.WaitForArrival(timeout);
}

// The entry is noted before any wait, so Handled shows a held handler as already run; the flag is
// read and cleared under the mutex but the wait happens outside it, so Handled and HoldNext still
// work while a handler waits.
void DialogLikeLog::Handle(const std::string& what)
{
    bool hold;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handled.push_back(what);
        hold = m_bHoldNext;
        m_bHoldNext = false;
    }
    if (hold) {
        m_hold.Stop();
    }
}

std::vector<std::string> DialogLikeLog::Handled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handled;
}

void DialogLikeLog::HoldAttach()
{
    m_attach.Close();
}

bool DialogLikeLog::WaitForAttachHeld(DWORD timeout)
{
    return m_attach.WaitForArrival(timeout);
}

void DialogLikeLog::LetAttachGo()
{
    m_attach.LetGo();
}

// The count grows before the wait, so Attached already includes an attach that is still held.
void DialogLikeLog::Attach()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nAttached;
    }
    m_attach.Stop();
}

int DialogLikeLog::Attached()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nAttached;
}

void DialogLikeLog::Trace(const char* format)
{
    m_traces.Add(format);
}

bool DialogLikeLog::WaitForTrace(const std::string& part, DWORD timeout)
{
    return WaitUntil([&] { return m_traces.Has(part); }, timeout, 1);
}

void DialogLikeNet::Trace(const char*, const char* format, ...)
{
    m_pLog->Trace(format);
}

VNetNotify* DialogLikeNet::CreateFraming()
{
    // The object hands itself out as the notification, with a reference added for the connection
    // that takes it, so every connection reports to this one object.
    VNetFraming* framing = this;
    AddRef(framing);
    return framing;
}

// The handlers take the log before they may be held: after that the object may be gone.
void DialogLikeNet::OnAttach()
{
    DialogLikeLog* log = m_pLog;
    VNetFraming::OnAttach();
    log->Attach();
}

void DialogLikeNet::OnConnected()
{
    DialogLikeLog* log = m_pLog;
    VNetFraming::OnConnected();
    log->Handle("connected");
}

void DialogLikeNet::OnDisconnected()
{
    DialogLikeLog* log = m_pLog;
    VNetFraming::OnDisconnected();
    log->Handle("disconnected");
}

void DialogLikeNet::OnCall(DWORD callId, VNetCallParams&)
{
    DialogLikeLog* log = m_pLog;
    log->Handle("call " + std::to_string(callId));
}

void DialogLikeNet::OnRequest(DWORD callId, VNetCallParams&, VNetCallParams&)
{
    DialogLikeLog* log = m_pLog;
    log->Handle("request " + std::to_string(callId));
}

int DialogLikeNet::PreviewTextLine(const char* text, int length)
{
    DialogLikeLog* log = m_pLog;
    log->Handle("line " + std::string(text, size_t(length)));
    return 0;
}

int DialogLikeNet::PreviewFrame(const BYTE*, int length)
{
    DialogLikeLog* log = m_pLog;
    log->Handle("frame " + std::to_string(length));
    return 0;
}

void DialogAtExitTest::SetUp()
{
    ASSERT_EQ(StartWinsock(), 1);
    ASSERT_NE(m_peer.Port(), 0);
    // Counted before Make and again after it, so a test can compare the live objects against
    // either point.
    m_lLiveAtStart = VUnknown::LiveObjects();
    m_pDialog = m_room.Make(m_log);
    m_pDialog->m_dwThreadEndTimeout = 300;
    m_lLiveWithDialog = VUnknown::LiveObjects();
}

void DialogAtExitTest::TearDown()
{
    // Letting a held handler go first keeps it from blocking VNetExit and the wait for live
    // objects below.
    m_log.LetGo();
    if (!m_room.IsFreed())
        ExitAndFree();
    EXPECT_TRUE(WaitForLiveObjects(m_lLiveAtStart, 5000))
        << VUnknown::LiveObjects() - m_lLiveAtStart << " objects left alive";
}

void DialogAtExitTest::ExitAndFree()
{
    EXPECT_EQ(m_pDialog->VNetExit(nullptr), 0);
    m_room.Free();
    m_pDialog = nullptr;
}

int DialogAtExitTest::ConnectToPeer()
{
    return m_pDialog->Connect(L"127.0.0.1", m_peer.Port(), 0, nullptr, 0, 0);
}

bool DialogAtExitTest::HandOffIn(int mode)
{
    // The window exists before SetMode, so the mode change can already hand off to it; the result
    // is read after SetMode.
    m_pDialog->m_wndHandoff.m_hWnd =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    m_pDialog->m_bHandoff = 1;
    m_pDialog->SetMode(mode);
    return m_pDialog->m_wndHandoff.m_hWnd != nullptr;
}
