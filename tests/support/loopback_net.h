#ifndef TESTS_SUPPORT_LOOPBACK_NET_H
#define TESTS_SUPPORT_LOOPBACK_NET_H

#include "net/net.h"
#include "net/notify.h"
#include "net/sync.h"
#include "net/unknown.h"
#include "net/winsock.h"
#include "tests/support/admin_peer.h"
#include "tests/support/trace_lines.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A notification object that records what its connection tells it, and can be made slow
// or stuck inside OnReceive. Like the framing, it gives its connection back on
// OnDisconnected and holds a receive lock of its own around every OnReceive.
class RecordingNotify : public VNetNotify
{
public:
    RecordingNotify();
    ~RecordingNotify() override;

    void OnReceive(const BYTE* data, int length) override;
    void OnAttach() override;
    void OnConnected() override;
    void OnDisconnected() override;

    // Every OnReceive sleeps this long first.
    void SetReceiveDelay(DWORD ms);
    // While blocked, OnReceive waits inside the receive lock until Unblock.
    void BlockReceive();
    void Unblock();

    bool WaitForBytes(size_t count, DWORD timeout);
    bool WaitForEvent(const std::string& event, DWORD timeout);
    bool WaitForReceiveEntered(DWORD timeout);

    std::string Bytes();
    std::vector<int> ChunkSizes();
    // "attach", "connected", "receive", "disconnected", in order ("receive" once per run
    // of chunks).
    std::vector<std::string> Events();
    // The thread that first told the event; 0 when it has not come.
    DWORD ThreadOf(const std::string& event);
    // m_lConnectedCount of the owner as OnConnected saw it.
    LONG ConnectedCountAtConnect() const { return m_lCountAtConnect; }

    VNet* m_pOwner = nullptr;

private:
    void Note(const std::string& event);

    VCriticalSection m_csReceive;
    HANDLE m_hUnblocked;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    DWORD m_dwDelay = 0;
    bool m_bEntered = false;
    std::string m_bytes;
    std::vector<int> m_chunks;
    std::vector<std::string> m_events;
    std::map<std::string, DWORD> m_threads;
    LONG m_lCountAtConnect = -1;
};

// A network instance that hands every connection the one notification object it was
// given, like the monitor's dialog, and records its trace lines.
class TestNet : public VNet
{
public:
    // Takes a reference of its own to notify (may be null: connections then get none).
    explicit TestNet(VNetNotify* notify);
    ~TestNet() override;

    void Trace(const char* component, const char* format, ...) override;
    VNetNotify* CreateFraming() override;

    int FramingsMade() const { return m_nMade; }
    std::vector<std::string> Traces();
    bool Traced(const std::string& text);
    // Runs for every trace line, after it is recorded.
    std::function<void(const std::string&)> m_onTrace;
    // Runs in CreateFraming, while a new connection attaches, before it starts its threads.
    std::function<void()> m_onCreateFraming;

    // Polls until m_lConnectedCount and the connection registry are both 0.
    bool WaitForNoConnections(DWORD timeout);

private:
    VNetNotify* m_pNotify;
    volatile LONG m_nMade = 0;
    TraceLines m_traces;
};

// Polls until VUnknown::LiveObjects() is expected; true when it got there.
bool WaitForLiveObjects(LONG expected, DWORD timeout);

// A network instance whose connections all report to one notification object of type
// Notify, and a loopback admin peer. WinSock is started for the test; at the end the
// instance shuts down and every object of the network library must be gone.
template <class Notify> class LoopbackFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartWinsock(), 1);
        ASSERT_NE(m_peer.Port(), 0);
        m_lLiveAtStart = VUnknown::LiveObjects();
        m_pNotify = new Notify();
        m_pNet = new TestNet(m_pNotify);
    }

    void TearDown() override
    {
        EXPECT_EQ(m_pNet->VNetExit(nullptr), 0);
        delete m_pNet;
        Release(m_pNotify);
        EXPECT_TRUE(WaitForLiveObjects(m_lLiveAtStart, 5000))
            << VUnknown::LiveObjects() - m_lLiveAtStart << " objects left alive";
    }

    // Connects to the peer: the result of VNet::Connect.
    int ConnectToPeer(DWORD_PTR userParam = 0)
    {
        return m_pNet->Connect(L"127.0.0.1", m_peer.Port(), userParam, nullptr, 0, 0);
    }

    AdminPeer m_peer;
    Notify* m_pNotify = nullptr;
    TestNet* m_pNet = nullptr;

private:
    LONG m_lLiveAtStart = 0;
};

// The fixture with a recording notification object that knows its instance.
class LoopbackTest : public LoopbackFixture<RecordingNotify>
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// Threads of this process, from a snapshot.
int CountThreads();

// Handles this process holds: GetProcessHandleCount, or, where that reports none (Wine),
// the entries of the system's handle table that belong to the process.
int CountHandles();

// A port on 127.0.0.1 where nothing listens.
int RefusingPort();

#endif
