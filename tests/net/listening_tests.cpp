/*
 * Tests the shutdown of the listening side. ListenSock::Close sets its stop event, waits at most
 * m_dwThreadEndTimeout for the accept thread and closes the socket. ObjectRef::Reset and KitSocket
 * teardown release held objects in a fixed order. A server connection mirrors its framing's mode
 * into its kit socket, and VNetExit ties these steps together. AcceptLoop threads either end on
 * the stop event or wait for the test's own release event, so a thread that ignores the stop can
 * be watched. Watch duplicates the thread handle so the test can still observe the thread after
 * ListenSock has dropped its own handle.
 */
#include "net/listening.h"

#include "net/framing.h"
#include "net/winsock.h"
#include "tests/support/live_objects.h"
#include "tests/support/loopback_net.h"
#include "tests/support/loopback_socket.h"

#include <gtest/gtest.h>

#include <process.h>

#include <string>
#include <vector>

namespace {

// Notes its own destruction.
class Held : public VUnknown
{
public:
    // Appends its name to the shared log when destroyed; the log must outlive it.
    Held(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
    ~Held() override { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// What an accept thread is given: the stop event and whether to heed it. It never touches
// the ListenSock.
struct AcceptThread
{
    // Filled in by Make from the ListenSock's own stop event.
    HANDLE stopEvent;
    bool heedsStop;
    // Set by the test to let a thread that ignores the stop event end.
    HANDLE release;
    // What the thread found on the stop event when it was released.
    DWORD stopSeen = WAIT_FAILED;
};

// A heeding thread ends as soon as the stop event is set. Otherwise it waits only for release,
// then samples the stop event without waiting, recording WAIT_OBJECT_0 if the event is still open
// and set. Both paths return 0, the exit code the test checks to show the thread ended by itself.
unsigned __stdcall AcceptLoop(void* argument)
{
    AcceptThread* thread = static_cast<AcceptThread*>(argument);
    if (thread->heedsStop) {
        WaitForSingleObject(thread->stopEvent, INFINITE);
        return 0;
    }
    WaitForSingleObject(thread->release, INFINITE);
    thread->stopSeen = WaitForSingleObject(thread->stopEvent, 0);
    return 0;
}

// Reports whether a loopback connect to the port succeeds; the probe socket is closed at once.
bool Accepts(int port)
{
    SOCKET probe = ConnectToLoopback(port);
    if (probe == INVALID_SOCKET)
        return false;
    closesocket(probe);
    return true;
}

// A handle of the test's own on the accept thread, which outlives the ListenSock's.
HANDLE Watch(HANDLE thread)
{
    HANDLE watch = nullptr;
    // Same access as the original, so the duplicate can be waited on and queried for the exit
    // code.
    DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &watch, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return watch;
}

class Listening : public ::testing::Test
{
protected:
    // StartWinsock returns 1 on success.
    void SetUp() override { ASSERT_EQ(StartWinsock(), 1); }

    // A listen socket with a real socket and, when asked, a real accept thread.
    ListenSock* Make(AcceptThread* thread)
    {
        ListenSock* listen = new ListenSock;
        listen->m_socket = ListenOnLoopback(m_nPort);
        // Manual-reset and initially unset, so once Close sets it, every later wait sees it
        // signalled.
        listen->m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (thread) {
            thread->stopEvent = listen->m_hStopEvent;
            // The thread reads the AcceptThread struct, which lives on the test's stack, so each
            // test must let the thread end before returning.
            listen->m_hAcceptThread =
                reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &AcceptLoop, thread, 0, nullptr));
        }
        return listen;
    }

    int m_nPort = 0;
};

TEST_F(Listening, CloseWithoutThreadOrSocketOnlyMarksTheSocket)
{
    ListenSock listen;
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    listen.m_hStopEvent = stop;
    EXPECT_EQ(listen.Close(), 1);
    EXPECT_EQ(listen.m_socket, INVALID_SOCKET);
    EXPECT_EQ(listen.m_hAcceptThread, nullptr);
    EXPECT_EQ(listen.m_hStopEvent, stop);
    // With no thread to stop, Close leaves the event unset and keeps its handle.
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT) << "no thread, so no stop";
}

TEST_F(Listening, CloseEndsTheThreadAndClosesTheSocket)
{
    AcceptThread thread = {nullptr, true, nullptr};
    ListenSock* listen = Make(&thread);
    HANDLE watch = Watch(listen->m_hAcceptThread);
    ASSERT_TRUE(Accepts(m_nPort));

    EXPECT_EQ(listen->Close(), 1);
    // Close returned only after the heeding thread had ended.
    EXPECT_EQ(WaitForSingleObject(watch, 0), WAIT_OBJECT_0);
    EXPECT_EQ(listen->m_socket, INVALID_SOCKET);
    EXPECT_EQ(listen->m_hAcceptThread, nullptr);
    EXPECT_FALSE(Accepts(m_nPort));
    delete listen;
    CloseHandle(watch);
}

TEST_F(Listening, AThreadThatIgnoresTheStopIsGivenUpNotTerminated)
{
    AcceptThread thread = {nullptr, false, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ListenSock* listen = Make(&thread);
    // Close waits 200 ms for the thread before giving up on it.
    listen->m_dwThreadEndTimeout = 200;
    HANDLE watch = Watch(listen->m_hAcceptThread);

    DWORD start = GetTickCount();
    EXPECT_EQ(listen->Close(), 1);
    DWORD took = GetTickCount() - start;
    // The lower bound allows for GetTickCount's coarse resolution.
    EXPECT_GE(took, 150u);
    EXPECT_LT(took, 5000u);
    EXPECT_EQ(listen->m_socket, INVALID_SOCKET);
    EXPECT_EQ(listen->m_hAcceptThread, nullptr);
    EXPECT_FALSE(Accepts(m_nPort));
    delete listen;

    EXPECT_EQ(WaitForSingleObject(watch, 0), WAIT_TIMEOUT) << "the thread still runs";
    // Lets the ignoring thread finish before its stack-held AcceptThread goes out of scope.
    SetEvent(thread.release);
    ASSERT_EQ(WaitForSingleObject(watch, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(watch, &code);
    EXPECT_EQ(code, 0u) << "it ended by itself";
    EXPECT_EQ(thread.stopSeen, WAIT_OBJECT_0) << "its stop event is still open and set";
    CloseHandle(watch);
    CloseHandle(thread.release);
}

TEST(ObjectRefs, ResetOfAnEmptyHolderOnlyClearsTheValue)
{
    ObjectRef holder;
    holder.m_dwValue = 7;
    // Reset returns what Release returned, or 0 when there was no object.
    EXPECT_EQ(holder.Reset(), 0);
    EXPECT_EQ(holder.m_dwValue, 0u);
    EXPECT_EQ(holder.m_pObject, nullptr);
}

TEST(ObjectRefs, ResetGivesBackTheReference)
{
    std::vector<std::string> log;
    Held* object = new Held(log, "held");
    AddRef(object);
    ObjectRef holder;
    holder.m_pObject = object;
    holder.m_dwValue = 3;
    // The reference count goes from 2, after new and AddRef, to 1, so Reset returns 1 and the
    // object survives.
    EXPECT_EQ(holder.Reset(), 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(holder.m_pObject, nullptr);

    holder.m_pObject = object;
    // Releasing the count from 1 to 0 destroys the object.
    EXPECT_EQ(holder.Reset(), 0);
    EXPECT_EQ(log, std::vector<std::string>{"held"}) << "the last reference destroys it";
}

TEST(KitTeardown, ASocketFreesItsBuffersThenItsHoldersLastToFirst)
{
    std::vector<std::string> log;
    KitSocket* socket = new KitSocket;
    for (int i = 0; i < 3; ++i)
        socket->m_refs[i].m_pObject = new Held(log, ("holder " + std::to_string(i + 1)).c_str());
    KitIoBuffer* buffer = new KitIoBuffer;
    buffer->m_ref.m_pObject = new Held(log, "buffer's object");
    socket->m_listBuffers.push_back(buffer);

    socket->AddRef();
    EXPECT_EQ(socket->Release(), 1);
    EXPECT_TRUE(log.empty());
    // The final release frees the buffer's object first, then m_refs[2], m_refs[1] and m_refs[0].
    EXPECT_EQ(socket->Release(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"buffer's object", "holder 3", "holder 2", "holder 1"}));
}

// The framing of a connection on a kit socket keeps the socket's copy of its mode.
class ServerConnection : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        // Winsock is started before the base fixture's SetUp.
        ASSERT_EQ(StartWinsock(), 1);
        LiveObjectsTest::SetUp();
        m_pNet = new TestNet(nullptr);
        m_pFraming = new VNetFraming;
    }
    void TearDown() override
    {
        // Detached first, so the framing is released without a connection.
        m_pFraming->SetConnection(nullptr);
        Release(m_pFraming);
        delete m_pNet;
        LiveObjectsTest::TearDown();
    }

    TestNet* m_pNet = nullptr;
    VNetFraming* m_pFraming = nullptr;
};

TEST_F(ServerConnection, SetModeIsHandedToTheKitSocket)
{
    KitSocket* socket = new KitSocket;
    VNetSocketServerCon* connection = new VNetSocketServerCon(m_pNet, socket);
    // new gave 1 and the connection took 1.
    EXPECT_EQ(socket->m_lRefCount, 2);
    m_pFraming->SetConnection(connection);
    for (int mode : {int(FramingLength16), 3})
        m_pFraming->SetMode(mode);
    // No range check applies; the last mode set, 3, is stored as given.
    EXPECT_EQ(socket->m_nFramingMode, 3) << "every value, as the framing was given it";
    EXPECT_EQ(socket->m_lRefCount, 2) << "the reference GetSocket took was given back";

    KitSocket* taken = connection->GetSocket();
    EXPECT_EQ(taken, socket);
    // GetSocket adds a reference that the caller must release.
    EXPECT_EQ(socket->m_lRefCount, 3);
    taken->Release();
    m_pFraming->SetConnection(nullptr);
    Release(connection);
    // Released from 1 to 0, which shows the connection gave back its own reference.
    EXPECT_EQ(socket->Release(), 0);
}

TEST_F(ServerConnection, AConnectionWithoutASocketHasNoneToGive)
{
    VNetSocketServerCon* connection = new VNetSocketServerCon(m_pNet, nullptr);
    EXPECT_EQ(connection->GetSocket(), nullptr);
    m_pFraming->SetConnection(connection);
    m_pFraming->SetMode(FramingText);
    // Without a kit socket, the mode still lands in the framing itself.
    EXPECT_EQ(m_pFraming->GetMode(), FramingText);
    m_pFraming->SetConnection(nullptr);
    Release(connection);
}

TEST_F(ServerConnection, AnOrdinaryConnectionTouchesNoKitSocket)
{
    KitSocket* socket = new KitSocket;
    socket->m_nFramingMode = FramingBer;
    VNetCon* connection = new VNetCon(m_pNet);
    m_pFraming->SetConnection(connection);
    m_pFraming->SetMode(FramingLength16);
    EXPECT_EQ(socket->m_nFramingMode, FramingBer);
    // A plain VNetCon neither referenced the socket nor changed its mode.
    EXPECT_EQ(socket->m_lRefCount, 1);
    m_pFraming->SetConnection(nullptr);
    Release(connection);
    socket->Release();
}

// A kit socket server whose sockets hold objects of the library until it frees them.
class KitServer : public SocketServer
{
public:
    explicit KitServer(std::vector<std::string>& log) : m_log(log)
    {
        m_pSocket = new KitSocket;
        m_pSocket->m_refs[0].m_pObject = new Held(log, "socket's object");
    }
    // Logged, so the test can check that shutdown completes before the sockets' objects are freed.
    void WaitForShutdownToComplete() override { m_log.push_back("stopped"); }
    void ReleaseSockets() override
    {
        // The null guard and the reset below make repeated calls harmless.
        if (m_pSocket)
            m_pSocket->Release();
        m_pSocket = nullptr;
    }

private:
    std::vector<std::string>& m_log;
    KitSocket* m_pSocket;
};

class ListeningNet : public TestNet
{
public:
    ListeningNet(ListenSock* listen, SocketServer* server) : TestNet(nullptr)
    {
        // Installs the listen socket and server into TestNet's own slots, so VNetExit acts on
        // them.
        m_pListenSock = listen;
        m_pSocketServers[0] = server;
    }
    bool ListenSockGone() const { return m_pListenSock == nullptr; }
};

TEST_F(Listening, VNetExitClosesTheListeningSideAndFreesWhatItsSocketsHold)
{
    std::vector<std::string> log;
    LONG live = VUnknown::LiveObjects();
    AcceptThread thread = {nullptr, false, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ListenSock* listen = Make(&thread);
    listen->m_dwThreadEndTimeout = 200;
    HANDLE watch = Watch(listen->m_hAcceptThread);
    {
        ListeningNet net(listen, new KitServer(log));
        // VNetExit returns 0, closes and removes the listen socket, and frees the server's socket,
        // whose Held logs "socket's object".
        EXPECT_EQ(net.VNetExit(nullptr), 0);
        EXPECT_TRUE(net.ListenSockGone());
        EXPECT_TRUE(net.Traced("VNetExit Calling ListenSock Close"));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"stopped", "socket's object"}));
    EXPECT_FALSE(Accepts(m_nPort));
    // No kit objects are left alive once the net is destroyed.
    EXPECT_EQ(VUnknown::LiveObjects(), live);
    // The ignoring accept thread is released and awaited, because it still reads the stack-held
    // AcceptThread.
    SetEvent(thread.release);
    EXPECT_EQ(WaitForSingleObject(watch, 5000), WAIT_OBJECT_0);
    CloseHandle(watch);
    CloseHandle(thread.release);
}

} // namespace
