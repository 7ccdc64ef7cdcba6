#include "net/net.h"

#include "net/listening.h"
#include "net/platform.h"
#include "net/socks.h"
#include "net/tcpcon.h"
#include "net/thread_gate.h"
#include "net/unknown.h"
#include "tests/support/dialog_like_net.h"
#include "tests/support/hold_point.h"
#include "tests/support/loopback_net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

class CountingProgress : public VNetProgress
{
public:
    void Step(int value) override { m_steps.push_back(value); }
    std::vector<int> m_steps;
};

using Instance = LoopbackTest;

class DisconnectAll : public LoopbackTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DisconnectAll, ClosesEveryConnection)
{
    bool wait = GetParam();
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    // The peer serves one connection at a time; the second waits in its backlog.
    ASSERT_EQ(ConnectToPeer(), 0);
    EXPECT_EQ(m_pNet->m_lConnectedCount, 2);
    if (!wait) {
        // The first connection cannot end while its receiver is held in a notification.
        m_pNotify->BlockReceive();
        ASSERT_TRUE(m_peer.SendBytes("x"));
        ASSERT_TRUE(m_pNotify->WaitForReceiveEntered(5000));
    }

    CountingProgress progress;
    DWORD start = GetTickCount();
    EXPECT_EQ(m_pNet->Disconnect(nullptr, wait, &progress), 0);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(progress.m_steps, (std::vector<int>{0, 0}));
    EXPECT_TRUE(m_pNet->Traced(std::string("Wait ") + (wait ? "TRUE" : "FALSE")));
    EXPECT_TRUE(m_pNet->Traced("VNet::Disconnect TreadList Contains 2 Entries"));
    if (wait) {
        EXPECT_EQ(m_pNet->GetConnectionCount(), 0u) << "every connection object is gone";
        EXPECT_EQ(m_pNet->m_lConnectedCount, 0);
    } else {
        EXPECT_LT(took, 5000u) << "returns without waiting for the held connection";
        EXPECT_GE(m_pNet->m_lConnectedCount, 1) << "the held connection ends later, on its own threads";
        m_pNotify->Unblock();
    }
    EXPECT_TRUE(m_pNet->WaitForNoConnections(5000));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWaiting, DisconnectAll, ::testing::Bool());

// The tests set short waits of their own; these are what an instance waits when nobody does.
TEST(InstanceDefaults, ThreadsGetTenSecondsToEndAndAProxySixtyToAnswer)
{
    TestNet net(nullptr);
    EXPECT_EQ(net.m_dwThreadEndTimeout, 10000u);
    EXPECT_EQ(net.m_dwProxyTimeout, 60000u);
}

TEST_F(Instance, DisconnectOfAllWithoutConnectionsReturnsAtOnce)
{
    DWORD start = GetTickCount();
    EXPECT_EQ(m_pNet->Disconnect(nullptr, true, nullptr), 0);
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_TRUE(m_pNet->Traced("VNet::Disconnect TreadList Contains 0 Entries"));
}

TEST_F(Instance, ExitEnteredAgainWhileItRunsReturnsAtOnce)
{
    ASSERT_EQ(ConnectToPeer(), 0);
    int nested = -1;
    m_pNet->m_onTrace = [&](const std::string& line) {
        if (line.find("VNetExit Disconnecting all connections") != std::string::npos)
            nested = m_pNet->VNetExit(nullptr);
    };
    EXPECT_EQ(m_pNet->VNetExit(nullptr), 0);
    m_pNet->m_onTrace = nullptr;
    EXPECT_EQ(nested, 0);
    EXPECT_TRUE(m_pNet->Traced("VNetExit Called a second time"));
    EXPECT_EQ(m_pNet->GetConnectionCount(), 0u);
    EXPECT_EQ(m_pNet->m_lConnectedCount, 0);

    size_t traces = m_pNet->Traces().size();
    EXPECT_EQ(m_pNet->VNetExit(nullptr), 0) << "once it has returned, it runs again and finds nothing";
    EXPECT_EQ(m_pNet->Traces().size(), traces);
}

// Its owner frees the instance after VNetExit: a connection made then would report to a
// freed object, and nothing would ever close it.
TEST_F(Instance, NoConnectionIsMadeOnceExitHasBegun)
{
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    int during = 0;
    m_pNet->m_onTrace = [&](const std::string& line) {
        if (line.find("VNetExit Disconnecting all connections") != std::string::npos)
            during = ConnectToPeer();
    };
    EXPECT_EQ(m_pNet->VNetExit(nullptr), 0);
    m_pNet->m_onTrace = nullptr;

    EXPECT_EQ(during, -1);
    EXPECT_EQ(ConnectToPeer(), -1);
    EXPECT_EQ(m_pNet->FramingsMade(), 1);
    EXPECT_EQ(m_pNet->GetConnectionCount(), 0u);
    Sleep(100);
    EXPECT_EQ(m_peer.Accepted(), 1) << "not even a TCP connection";
}

TEST_F(Instance, AReceiverStuckInANotificationIsGivenUpAtExitInBoundedTime)
{
    LONG live = VUnknown::LiveObjects();
    m_pNet->m_dwThreadEndTimeout = 300;
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    m_pNotify->BlockReceive();
    ASSERT_TRUE(m_peer.SendBytes("first"));
    ASSERT_TRUE(m_pNotify->WaitForReceiveEntered(5000));
    ASSERT_TRUE(m_peer.SendBytes("stale"));
    Sleep(100);

    DWORD start = GetTickCount();
    EXPECT_EQ(m_pNet->VNetExit(nullptr), 0);
    EXPECT_LT(GetTickCount() - start, 5000u) << "well below the default thread-end time-out";
    EXPECT_TRUE(m_pNet->Traced("WaitForRelease_Abandon Receiver"));
    EXPECT_TRUE(m_pNet->Traced("WaitForRelease_Leave"));
    EXPECT_EQ(m_pNet->GetConnectionCount(), 0u) << "the instance no longer knows the given-up connection";
    EXPECT_EQ(m_pNet->m_lConnectedCount, 0);
    EXPECT_TRUE(m_peer.WaitForClientClosed(5000)) << "its socket is closed all the same";

    // Once the stuck call returns, the given-up threads leave the notification object
    // alone: its owner may have freed it by then.
    LONG references = m_pNotify->m_lRefCount;
    m_pNotify->Unblock();
    // Should the threads not end, the object is kept rather than freed under them.
    ASSERT_TRUE(WaitForLiveObjects(live, 20000)) << "the given-up threads end";
    EXPECT_EQ(m_pNotify->Events(), (std::vector<std::string>{"attach", "connected", "receive"}));
    EXPECT_EQ(m_pNotify->Bytes(), "first");
    EXPECT_EQ(m_pNotify->m_lRefCount, references) << "not even its reference is dropped";
    // That reference is lost for good; the test gives it back in its place.
    Release(m_pNotify);
}

TEST_F(Instance, AReceiverGivenUpByAWaitingDisconnectHandsTheNextConnectionNothing)
{
    m_pNet->m_dwThreadEndTimeout = 300;
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    m_pNotify->BlockReceive();
    ASSERT_TRUE(m_peer.SendBytes("first"));
    ASSERT_TRUE(m_pNotify->WaitForReceiveEntered(5000));
    ASSERT_TRUE(m_peer.SendBytes("stale"));
    Sleep(100);
    EXPECT_EQ(m_pNet->Disconnect(nullptr, true, nullptr), 0);
    EXPECT_TRUE(m_pNet->Traced("WaitForRelease_Abandon Receiver"));

    // The stuck call returns: it gives back the receive lock, and the given-up connection
    // hands nothing more to the notification object that now serves the next one.
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(2, 5000));
    m_pNotify->Unblock();
    ASSERT_TRUE(m_peer.SendBytes("next"));
    ASSERT_TRUE(m_pNotify->WaitForBytes(9, 5000));
    Sleep(100);
    EXPECT_EQ(m_pNotify->Bytes(), "firstnext");
    Release(m_pNotify);
}

TEST_F(Instance, WaitingDisconnectOfOneConnectionIsBoundedToo)
{
    LONG live = VUnknown::LiveObjects();
    m_pNet->m_dwThreadEndTimeout = 300;
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    m_pNotify->BlockReceive();
    ASSERT_TRUE(m_peer.SendBytes("x"));
    ASSERT_TRUE(m_pNotify->WaitForReceiveEntered(5000));
    VNetConInterface* held = m_pNotify->GetConnection();
    ASSERT_NE(held, nullptr);

    DWORD start = GetTickCount();
    EXPECT_EQ(m_pNet->Disconnect(static_cast<VNetCon*>(held), true, nullptr), 0);
    EXPECT_LT(GetTickCount() - start, 5000u) << "well below the default thread-end time-out";
    EXPECT_EQ(m_pNet->m_lConnectedCount, 0);
    EXPECT_EQ(m_pNotify->GetConnection(), nullptr) << "the notification object let go of it";
    m_pNotify->Unblock();
    Release(held);
    // The test's notification object runs on in its handler; it stays until that returns.
    // Should the threads not end, the object is kept rather than freed under them.
    ASSERT_TRUE(WaitForLiveObjects(live, 20000)) << "the given-up threads end";
    // The given-up receiver's reference to the notification object is lost for good.
    Release(m_pNotify);
}

// A resolver that hangs, as one waiting for an unreachable name server: each lookup waits
// until the test lets it answer, then finds the loopback address or nothing.
class StallingResolver : public VPlatform
{
public:
    explicit StallingResolver(bool finds) : m_bFinds(finds), m_lookup(30000) {}

    hostent* ResolveHost(const char*) override
    {
        m_lookup.Stop();
        if (m_bFinds)
            return VPlatform::ResolveHost("localhost");
        WSASetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }

    bool WaitForLookup(DWORD timeout) { return m_lookup.WaitForArrival(timeout); }
    void Answer() { m_lookup.LetGo(); }

private:
    bool m_bFinds;
    HoldPoint m_lookup;
};

using DialogAtExit = DialogAtExitTest;

// The result of a Connect made on a thread of its own, as the monitor's reconnect worker
// makes it, once the test has let it return (at most 10 s).
int ResultOf(std::future<int>& connecting)
{
    EXPECT_EQ(connecting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return connecting.get();
}

class ExitDuringConnect : public DialogAtExitTest, public ::testing::WithParamInterface<bool>
{
};

// The monitor's reconnect worker may be inside Connect, waiting for the name lookup, when
// the dialog calls VNetExit and is deleted.
TEST_P(ExitDuringConnect, AConnectStuckInTheLookupReachesNothingOnceTheInstanceIsFreed)
{
    StallingResolver resolver(GetParam());
    VPlatform* previous = SetPlatform(&resolver);
    DialogLikeNet* dialog = m_pDialog;
    std::future<int> connecting = std::async(std::launch::async, [&] {
        return dialog->Connect(L"server.example", m_peer.Port(), 0, nullptr, 0, 0);
    });
    EXPECT_TRUE(resolver.WaitForLookup(5000));

    DWORD start = GetTickCount();
    ExitAndFree();
    EXPECT_LT(GetTickCount() - start, 5000u) << "exit does not wait for the lookup";
    resolver.Answer();
    int result = ResultOf(connecting);
    SetPlatform(previous);

    EXPECT_NE(result, 0) << "a connection that nothing would ever close is not reported made";
    EXPECT_TRUE(m_room.Untouched());
    EXPECT_TRUE(m_log.Handled().empty());
}

INSTANTIATE_TEST_SUITE_P(LookupAnswers, ExitDuringConnect, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithTheAddress" : "NotFound");
                         });

// The I/O thread tells the dialog OnConnected before Connect returns; held there, it is
// given up by the exit, and Connect must not then report a connection that the freed
// dialog is supposed to have.
TEST_F(DialogAtExit, AConnectWhoseOnConnectedIsGivenUpFails)
{
    DialogLikeNet* dialog = m_pDialog;
    m_log.HoldNext();
    std::future<int> connecting = std::async(
        std::launch::async, [&] { return dialog->Connect(L"127.0.0.1", m_peer.Port(), 0, nullptr, 0, 0); });
    EXPECT_TRUE(m_log.WaitForHeld(5000));
    ExitAndFree();
    m_log.LetGo();
    int result = ResultOf(connecting);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(m_log.Handled(), std::vector<std::string>{"connected"});
    EXPECT_TRUE(m_room.Untouched());
}

// The exit may find a connection whose Connect has made the TCP connection but not yet its
// threads: there is nothing of it to wait for yet, and its threads start while the exit
// waits for the registry to empty. Once the dialog is freed, neither they nor the Connect
// may reach it.
TEST_F(DialogAtExit, AConnectStartingItsThreadsDuringTheExitReachesNothingOnceTheDialogIsFreed)
{
    DialogLikeNet* dialog = m_pDialog;
    m_log.HoldAttach();
    // OnConnected, should the I/O thread get there before the exit ends.
    m_log.HoldNext();
    std::future<int> connecting = std::async(
        std::launch::async, [&] { return dialog->Connect(L"127.0.0.1", m_peer.Port(), 0, nullptr, 0, 0); });
    bool attaching = m_log.WaitForAttachHeld(5000);
    std::thread exiting([&] { EXPECT_EQ(dialog->VNetExit(nullptr), 0); });
    bool foundNoThreads = m_log.WaitForTrace("WaitForRelease_Leave", 5000);
    m_log.LetAttachGo();
    exiting.join();
    m_room.Free();
    m_pDialog = nullptr;
    m_log.LetGo();
    int result = ResultOf(connecting);

    ASSERT_TRUE(attaching);
    EXPECT_TRUE(foundNoThreads);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(m_room.Untouched()) << "nothing wrote to the freed dialog";
}

// A proxy's handshake that stays in OnConnected until the test lets it go, as one waiting
// for a slow proxy, and then succeeds, installing the framing as a real one does.
class LateHandshake : public VNetProxyHandshake
{
public:
    LateHandshake() : m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~LateHandshake() override { CloseHandle(m_hDone); }

    void OnConnected() override
    {
        connected.Stop();
        if (VNetConInterface* connection = GetConnection()) {
            connection->InstallFraming();
            Release(connection);
        }
        SetEvent(m_hDone);
    }
    void SetTarget(const wchar_t*, int) override {}
    HANDLE GetCompletionEvent() override { return m_hDone; }
    int GetResult() override { return 0; }

    HoldPoint connected{30000};

private:
    HANDLE m_hDone;
};

LateHandshake* g_pLateHandshake = nullptr;

VNetProxyHandshake* MakeLateHandshake()
{
    AddRef(g_pLateHandshake);
    return g_pLateHandshake;
}

// As the direct path does, a Connect through a proxy whose handshake outlasted the exit
// reports no connection that the freed dialog is supposed to have.
TEST_F(DialogAtExit, AConnectThroughAProxyWhoseHandshakeIsGivenUpFails)
{
    g_pLateHandshake = new LateHandshake();
    VNetProxyFactory previous = SetProxyHandshakeFactory(&MakeLateHandshake);
    DialogLikeNet* dialog = m_pDialog;
    std::future<int> connecting = std::async(std::launch::async, [&] {
        return dialog->Connect(L"target.example", 7221, 0, L"127.0.0.1", m_peer.Port(), 1);
    });
    bool held = g_pLateHandshake->connected.WaitForArrival(5000);
    ExitAndFree();
    g_pLateHandshake->connected.LetGo();
    int result = ResultOf(connecting);
    SetProxyHandshakeFactory(previous);

    ASSERT_TRUE(held);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(m_log.Attached(), 0) << "no framing was installed";
    EXPECT_TRUE(m_room.Untouched());
    // The test's own reference, and the one the given-up I/O thread took into OnConnected.
    Release(g_pLateHandshake);
    Release(g_pLateHandshake);
    g_pLateHandshake = nullptr;
}

// Where a Connect through a proxy stops until the test lets it go: as it makes the
// handshake, its TCP connection to the proxy standing (the factory), or on the I/O thread
// right after the handshake heard OnConnected (the step seam).
HoldPoint g_proxyConnectHold{30000};

VNetProxyHandshake* MakeSocksWhenLetGo()
{
    g_proxyConnectHold.Stop();
    return VNetSocks::Create();
}

void HoldStep(const VNetThreadStand&)
{
    g_proxyConnectHold.Stop();
}

struct GivenUpProxyCase
{
    const char* name;
    void (*hold)();
};

class ProxyConnectGivenUpAtExit : public DialogAtExitTest,
                                  public ::testing::WithParamInterface<GivenUpProxyCase>
{
};

// So long that a Connect waiting it out cannot pass for one that fails at once, whatever the
// machine's load.
const DWORD kGivenUpProxyTimeout = 30000;

// The exit gives the connection up while its Connect is held, and calls its threads off
// before they tell the SOCKS5 handshake the connection's end (in the first case its start
// too): the handshake never finishes. Connect fails at once, not when the proxy's time-out
// runs out (then with WSAETIMEDOUT), and lets go of the handshake, the connection and the
// owner link.
TEST_P(ProxyConnectGivenUpAtExit, FailsAtOnceAndLetsGoOfEverything)
{
    g_proxyConnectHold.Close();
    VNetProxyFactory previous = SetProxyHandshakeFactory(&VNetSocks::Create);
    GetParam().hold();
    DialogLikeNet* dialog = m_pDialog;
    dialog->m_dwProxyTimeout = kGivenUpProxyTimeout;
    std::future<int> connecting = std::async(std::launch::async, [&] {
        return dialog->Connect(L"target.example", 7221, 0, L"127.0.0.1", m_peer.Port(), 1);
    });
    bool held = g_proxyConnectHold.WaitForArrival(5000);
    ExitAndFree();
    DWORD start = GetTickCount();
    g_proxyConnectHold.LetGo();
    int result = ResultOf(connecting);
    DWORD took = GetTickCount() - start;
    SetThreadStepSeam(nullptr);
    SetProxyHandshakeFactory(previous);

    ASSERT_TRUE(held);
    EXPECT_EQ(result, -1);
    EXPECT_LT(took, kGivenUpProxyTimeout / 3) << "the proxy's time-out is " << kGivenUpProxyTimeout << " ms";
    EXPECT_TRUE(WaitForLiveObjects(m_lLiveAtStart, 5000))
        << VUnknown::LiveObjects() - m_lLiveAtStart << " objects left alive";
    EXPECT_TRUE(m_room.Untouched());
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, ProxyConnectGivenUpAtExit,
    ::testing::Values(GivenUpProxyCase{"BeforeItsHandshakeIsInstalled",
                                       [] { SetProxyHandshakeFactory(&MakeSocksWhenLetGo); }},
                      GivenUpProxyCase{"AfterItsHandshakeHeardTheStart",
                                       [] { SetThreadStepSeam(&HoldStep); }}),
    [](const ::testing::TestParamInfo<GivenUpProxyCase>& info) { return std::string(info.param.name); });

// Holds OnConnected until the test lets it go; gives its connection back as the framing does.
class HeldConnectedNotify : public VNetNotify
{
public:
    void OnConnected() override { connected.Stop(); }
    void OnDisconnected() override { SetConnection(nullptr); }

    HoldPoint connected;
};

// An instance destroyed without VNetExit cuts its connections off all the same; a Connect
// whose OnConnected was still running then has no instance to report its connection to.
TEST(InstanceDestroyed, AConnectWhoseOnConnectedOutlastedItFails)
{
    ASSERT_EQ(StartWinsock(), 1);
    AdminPeer peer;
    ASSERT_NE(peer.Port(), 0);
    LONG live = VUnknown::LiveObjects();
    HeldConnectedNotify* notify = new HeldConnectedNotify();
    TestNet* net = new TestNet(notify);
    int result = 0;
    std::thread worker([&] { result = net->Connect(L"127.0.0.1", peer.Port(), 0, nullptr, 0, 0); });
    bool entered = notify->connected.WaitForArrival(5000);
    delete net;
    notify->connected.LetGo();
    worker.join();
    Release(notify);

    ASSERT_TRUE(entered);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(peer.WaitForClientClosed(5000)) << "the connection is closed";
    EXPECT_TRUE(WaitForLiveObjects(live, 5000));
}

// The listening side's parts, each noting what is done to it.
class Log
{
public:
    std::vector<std::string> m_lines;
};

class FakeListenSock : public ListenSock
{
public:
    explicit FakeListenSock(Log& log) : m_log(log) {}
    ~FakeListenSock() override { m_log.m_lines.push_back("listen deleted"); }
    int Close() override
    {
        m_log.m_lines.push_back("listen close");
        return 1;
    }

private:
    Log& m_log;
};

class FakeServer : public SocketServer
{
public:
    FakeServer(Log& log, const char* name) : m_log(log), m_name(name) {}
    ~FakeServer() override { m_log.m_lines.push_back(m_name + " deleted"); }
    void WaitForShutdownToComplete() override { m_log.m_lines.push_back(m_name + " stopped"); }
    void ReleaseSockets() override { m_log.m_lines.push_back(m_name + " sockets released"); }

private:
    Log& m_log;
    std::string m_name;
};

class FakePool : public WorkerThreadPool
{
public:
    explicit FakePool(Log& log) : m_log(log) {}
    ~FakePool() override { m_log.m_lines.push_back("pool deleted"); }
    void WaitForShutdownToComplete() override { m_log.m_lines.push_back("pool stopped"); }

private:
    Log& m_log;
};

class FakeServerObject : public VUnknown
{
public:
    explicit FakeServerObject(Log& log) : m_log(log) {}
    ~FakeServerObject() override { m_log.m_lines.push_back("server object released"); }

private:
    Log& m_log;
};

class ListeningNet : public TestNet
{
public:
    explicit ListeningNet(Log& log) : TestNet(nullptr)
    {
        m_pListenSock = new FakeListenSock(log);
        m_pSocketServers[0] = new FakeServer(log, "server 1");
        m_pSocketServers[1] = new FakeServer(log, "server 2");
        m_pServerObject = new FakeServerObject(log);
        m_pThreadPool = new FakePool(log);
    }
};

TEST(InstanceExit, StopsTheListeningSideInOrder)
{
    Log log;
    ListeningNet net(log);
    EXPECT_EQ(net.VNetExit(nullptr), 0);
    EXPECT_EQ(log.m_lines,
              (std::vector<std::string>{"listen close", "listen deleted", "server object released",
                                        "server 1 stopped", "server 2 stopped", "pool stopped",
                                        "server 1 sockets released", "server 1 deleted",
                                        "server 2 sockets released", "server 2 deleted", "pool deleted"}));
    EXPECT_TRUE(net.Traced("VNetExit Calling ListenSock Close"));
    log.m_lines.clear();
    EXPECT_EQ(net.VNetExit(nullptr), 0);
    EXPECT_TRUE(log.m_lines.empty());
}

} // namespace
