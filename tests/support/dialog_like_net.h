#ifndef TESTS_SUPPORT_DIALOG_LIKE_NET_H
#define TESTS_SUPPORT_DIALOG_LIKE_NET_H

#include "net/framing.h"
#include "net/net.h"
#include "tests/support/admin_peer.h"
#include "tests/support/freed_object.h"
#include "tests/support/hold_point.h"
#include "tests/support/trace_lines.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

// What a test sees of a DialogLikeNet. It lives outside the object, because the test frees
// the object while a thread given up inside one of its handlers may still run.
class DialogLikeLog
{
public:
    DialogLikeLog() = default;
    DialogLikeLog(const DialogLikeLog&) = delete;
    DialogLikeLog& operator=(const DialogLikeLog&) = delete;

    // The next handler waits inside until LetGo (at most 30 s).
    void HoldNext();
    void LetGo();
    bool WaitForHeld(DWORD timeout);

    // Called by the handlers: notes what ran, and waits when it is to be held.
    void Handle(const std::string& what);
    std::vector<std::string> Handled();

    // Attaching a connection waits after HoldAttach until LetAttachGo (at most 30 s).
    void HoldAttach();
    bool WaitForAttachHeld(DWORD timeout);
    void LetAttachGo();
    // Called as a connection attaches the dialog.
    void Attach();
    int Attached();

    // The library's trace texts, by their formats.
    void Trace(const char* format);
    bool WaitForTrace(const std::string& part, DWORD timeout);

private:
    std::mutex m_mutex;
    bool m_bHoldNext = false;
    HoldPoint m_hold{30000};
    std::vector<std::string> m_handled;
    HoldPoint m_attach{30000, true};
    int m_nAttached = 0;
    TraceLines m_traces;
};

// The network instance and the notification object in one, as the monitor's status
// dialog: every connection it makes reports to the object itself. Its handlers of one-way
// messages and requests, its previews and its connected and disconnected notifications
// note into the log and may be held there; so may its attaching to a connection. Its
// trace texts go to the log.
class DialogLikeNet : public VNet, public VNetFraming
{
public:
    explicit DialogLikeNet(DialogLikeLog& log) : m_pLog(&log) {}

    void Trace(const char* component, const char* format, ...) override;
    VNetNotify* CreateFraming() override;
    void OnAttach() override;
    void OnConnected() override;
    void OnDisconnected() override;
    void OnCall(DWORD callId, VNetCallParams& params) override;
    void OnRequest(DWORD callId, VNetCallParams& in, VNetCallParams& out) override;
    // With hand-off on; they leave every unit to the hand-off.
    int PreviewTextLine(const char* text, int length) override;
    int PreviewFrame(const BYTE* data, int length) override;

private:
    DialogLikeLog* m_pLog;
};

// A DialogLikeNet in a FreedObjectRoom beside a loopback peer, with threads given up after
// 300 ms. Whether or not a test frees the dialog, every object of the network library must
// be gone at its end.
class DialogAtExitTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // As the monitor ends: VNetExit, then the dialog is deleted.
    void ExitAndFree();
    // Connect to the peer.
    int ConnectToPeer();
    // Hand-off on, in mode, to a window of its own that the dialog destroys when it goes.
    bool HandOffIn(int mode);

    AdminPeer m_peer;
    DialogLikeLog m_log;
    FreedObjectRoom<DialogLikeNet> m_room;
    DialogLikeNet* m_pDialog = nullptr;
    // Objects of the network library alive before the test, and once the dialog was made.
    LONG m_lLiveAtStart = 0;
    LONG m_lLiveWithDialog = 0;
};

#endif
