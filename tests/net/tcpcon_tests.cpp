/*
 * Tests for the TCP connection class: failed connects, the port range check, what goes to the
 * resolver, how a connection reports itself, sending in pieces, pushback from a full socket,
 * delivery before the end, its threads, refusal after a disconnect, lost receive blocks,
 * taken-over sockets, a failed start, leaks across many cycles, and proxy handshakes. ImportHook
 * rewrites slots in the test program's own import table so that WSASend, gethostbyname and
 * WSASocketW go through SocketSpy's static replacements. Each replacement forwards to the real
 * WinSock function and notes the call into whichever spy is live, under one shared mutex. The
 * LoopbackTest fixture supplies the network object m_pNet, the recording notification object
 * m_pNotify and the peer m_peer that each test drives and checks.
 */
#include "net/tcpcon.h"

#include "net/message.h"
#include "tests/support/loopback_net.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Puts a replacement in the place of one function that this test program imports from a
// DLL while the object lives, so that a test sees exactly what the library asks of WinSock.
class ImportHook
{
public:
    // Walks the PE headers of the executable's image to its import descriptors, picks the one for
    // dll by a case-insensitive name match, and patches the first thunk whose imported name equals
    // function. Only this module's import table changes, so calls that go through another module's
    // table are not redirected. If nothing matches, m_pSlot stays null, Original() returns null
    // and the destructor restores nothing.
    ImportHook(const char* dll, const char* function, void* replacement)
    {
        // A null module name gives the executable's base address; the DOS header's e_lfanew is the
        // offset from there to the NT headers.
        BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
        const IMAGE_NT_HEADERS* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
        // The descriptor array ends with an entry whose Name is zero.
        for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports); module->Name;
             ++module) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), dll) != 0)
                continue;
            // OriginalFirstThunk lists the imported names and FirstThunk holds the addresses that
            // calls go through; both run in step, so one index pairs a name with its slot.
            auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
            auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
            for (; name->u1.AddressOfData; ++name, ++slot) {
                // An import by ordinal has no name to compare, so it is skipped.
                if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal) ||
                    strcmp(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData)->Name,
                           function) != 0)
                    continue;
                // The slot and its old address are kept so that the destructor can put the
                // original back; only the first match is patched.
                m_pSlot = reinterpret_cast<void**>(&slot->u1.Function);
                m_pOriginal = *m_pSlot;
                Put(replacement);
                return;
            }
        }
    }
    ~ImportHook()
    {
        if (m_pSlot)
            Put(m_pOriginal);
    }

    // A copy would restore the same slot a second time, possibly after another hook had replaced
    // it.
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    void* Original() const { return m_pOriginal; }

private:
    // Import table pages may be read-only once loaded, so the slot's page is made writable for the
    // store and then set back to the protection it had before.
    void Put(void* function)
    {
        DWORD protection;
        VirtualProtect(m_pSlot, sizeof(*m_pSlot), PAGE_READWRITE, &protection);
        *m_pSlot = function;
        VirtualProtect(m_pSlot, sizeof(*m_pSlot), protection, &protection);
    }

    void** m_pSlot = nullptr;
    void* m_pOriginal = nullptr;
};

// One WSASend as the connection made it.
struct SocketWrite
{
    const char* buffer;
    ULONG length;
    DWORD sent;
    bool failed;
};

// Notes the connection's writes, the names it gives the resolver and the sockets it makes,
// while it lives. Names longer than any host name are answered "not found" here, without
// asking the network.
class SocketSpy
{
public:
    // The real functions are fetched from ws2_32.dll by GetProcAddress before any hook exists, so
    // the replacements forward to WinSock rather than back to themselves. s_pSpy is set before the
    // hooks go in, so the first redirected call already has a spy to note into.
    SocketSpy()
    {
        HMODULE winsock = GetModuleHandleW(L"ws2_32.dll");
        s_pfnSend =
            reinterpret_cast<SendFunction>(reinterpret_cast<void*>(GetProcAddress(winsock, "WSASend")));
        s_pfnLookup = reinterpret_cast<LookupFunction>(
            reinterpret_cast<void*>(GetProcAddress(winsock, "gethostbyname")));
        s_pfnMakeSocket = reinterpret_cast<MakeSocketFunction>(
            reinterpret_cast<void*>(GetProcAddress(winsock, "WSASocketW")));
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_pSpy = this;
        }
        m_send.reset(new ImportHook("ws2_32.dll", "WSASend", reinterpret_cast<void*>(&SocketSpy::Send)));
        m_lookup.reset(
            new ImportHook("ws2_32.dll", "gethostbyname", reinterpret_cast<void*>(&SocketSpy::Lookup)));
        m_makeSocket.reset(
            new ImportHook("ws2_32.dll", "WSASocketW", reinterpret_cast<void*>(&SocketSpy::MakeSocket)));
    }
    // Hooks are removed first and s_pSpy is cleared under the mutex afterwards, so a replacement
    // still running on a connection thread either notes into this spy while it lives or finds
    // null.
    ~SocketSpy()
    {
        m_send.reset();
        m_lookup.reset();
        m_makeSocket.reset();
        std::lock_guard<std::mutex> lock(s_mutex);
        s_pSpy = nullptr;
    }

    // True only when all three imports were found and patched; a test that goes on without this
    // would check nothing.
    bool Installed() const { return m_send->Original() && m_lookup->Original() && m_makeSocket->Original(); }
    // Returns a copy taken under the mutex, because the replacements append from the connection's
    // threads.
    std::vector<SocketWrite> Writes()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return m_writes;
    }
    std::vector<std::string> Lookups()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return m_lookups;
    }
    int SocketsMade()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return m_nSockets;
    }

private:
    typedef int(WSAAPI* SendFunction)(SOCKET, LPWSABUF, DWORD, LPDWORD, DWORD, LPWSAOVERLAPPED,
                                      LPWSAOVERLAPPED_COMPLETION_ROUTINE);
    typedef hostent*(WSAAPI* LookupFunction)(const char*);
    typedef SOCKET(WSAAPI* MakeSocketFunction)(int, int, int, LPWSAPROTOCOL_INFOW, GROUP, DWORD);
    // 253 characters is the longest host name that DNS allows in text form; longer names are
    // refused without going to the network.
    static const size_t kLongestHostName = 253;

    // Forwards to the real WSASend, then saves the error code before noting, and restores it
    // after, so the caller sees the real call's error and not whatever the locking left behind.
    // Only the first buffer is noted. Any non-zero result, a pending overlapped send included, is
    // noted as failed with 0 bytes sent.
    static int WSAAPI Send(SOCKET socket, LPWSABUF buffers, DWORD count, LPDWORD sent, DWORD flags,
                           LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine)
    {
        int result = s_pfnSend(socket, buffers, count, sent, flags, overlapped, routine);
        int error = WSAGetLastError();
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (s_pSpy)
                s_pSpy->m_writes.push_back(
                    {buffers[0].buf, buffers[0].len, result == 0 ? *sent : 0, result != 0});
        }
        WSASetLastError(error);
        return result;
    }

    // Every name is noted before the length check, so a refused over-long name still shows up in
    // Lookups(); a test with 499 characters thus sees the name without a real lookup.
    static hostent* WSAAPI Lookup(const char* name)
    {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (s_pSpy)
                s_pSpy->m_lookups.push_back(name);
        }
        if (strlen(name) > kLongestHostName) {
            WSASetLastError(WSAHOST_NOT_FOUND);
            return nullptr;
        }
        return s_pfnLookup(name);
    }

    // Counts each call, whether or not the real function then makes a socket.
    static SOCKET WSAAPI MakeSocket(int family, int type, int protocol, LPWSAPROTOCOL_INFOW info, GROUP group,
                                    DWORD flags)
    {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (s_pSpy)
                ++s_pSpy->m_nSockets;
        }
        return s_pfnMakeSocket(family, type, protocol, info, group, flags);
    }

    // The replacements are plain function pointers with no object of their own, so they reach the
    // live spy and the real functions through these statics.
    static std::mutex s_mutex;
    static SocketSpy* s_pSpy;
    static SendFunction s_pfnSend;
    static LookupFunction s_pfnLookup;
    static MakeSocketFunction s_pfnMakeSocket;
    std::unique_ptr<ImportHook> m_send;
    std::unique_ptr<ImportHook> m_lookup;
    std::unique_ptr<ImportHook> m_makeSocket;
    std::vector<SocketWrite> m_writes;
    std::vector<std::string> m_lookups;
    int m_nSockets = 0;
};

std::mutex SocketSpy::s_mutex;
SocketSpy::SendFunction SocketSpy::s_pfnSend = nullptr;
SocketSpy::LookupFunction SocketSpy::s_pfnLookup = nullptr;
SocketSpy::MakeSocketFunction SocketSpy::s_pfnMakeSocket = nullptr;
SocketSpy* SocketSpy::s_pSpy = nullptr;

// Every write takes the next bytes of the block in hand straight from its buffer, at most
// 25000 of them; a write that failed is taken up again at the same place.
void ExpectWrittenInPieces(const std::vector<SocketWrite>& writes, const std::vector<VNetMessageOut*>& blocks)
{
    // Walks the noted writes against the blocks in order. A 60000-byte block expects writes of
    // 25000, 25000 and 10000 at offsets 0, 25000 and 50000. A failed write has sent 0, so the next
    // write must repeat the same offset and length, and a partial send moves the offset only by
    // what was sent.
    const size_t kPiece = 25000;
    size_t block = 0;
    size_t offset = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        ASSERT_LT(block, blocks.size()) << "write " << i << " after the last block";
        const char* data = reinterpret_cast<const char*>(blocks[block]->m_pData);
        size_t left = static_cast<size_t>(blocks[block]->m_nLength) - offset;
        // Pointer equality shows that the connection writes straight from the block's own buffer,
        // with no copy in between.
        ASSERT_EQ(writes[i].buffer, data + offset) << "write " << i << " of block " << block;
        ASSERT_EQ(writes[i].length, std::min(left, kPiece)) << "write " << i << " of block " << block;
        offset += writes[i].sent;
        if (offset == static_cast<size_t>(blocks[block]->m_nLength)) {
            ++block;
            offset = 0;
        }
    }
    // After the last write, every block must have been written out to its end.
    EXPECT_EQ(block, blocks.size()) << "every block written";
}

// Bytes that show where each one belongs: a lost, doubled or swapped piece changes them.
std::string Pattern(size_t length, unsigned seed)
{
    // With i*7 alone the bytes would repeat every 256, so a piece shifted by a multiple of 256
    // would still match; the i/251 term rises every 251 bytes and breaks that period, and seed
    // keeps blocks apart from each other.
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
    return bytes;
}

// withEvent is passed to the block's constructor; the tests that wait on m_hEventDone build their
// blocks with true.
VNetMessageOut* Block(const std::string& bytes, bool withEvent)
{
    VNetMessageOut* block = new VNetMessageOut(withEvent);
    block->SetData(bytes.data(), static_cast<int>(bytes.size()));
    return block;
}

// The connection the notification object holds, with a reference for the caller.
VNetConInterface* ConnectionOf(RecordingNotify* notify)
{
    // The caller must Release the returned connection.
    return notify->GetConnection();
}

using Connection = LoopbackTest;

struct FailedConnect
{
    const char* name;
    std::wstring host;
    bool refusingPort;
    // The code that Connect is expected to return.
    int expected;
    // The names the resolver is asked for.
    std::vector<std::string> lookups;
};

class ConnectFails : public LoopbackTest, public ::testing::WithParamInterface<FailedConnect>
{
};

// The thread count is taken before the spy exists and compared at the end to show that a failed
// connect started no thread; an empty host is passed as null.
TEST_P(ConnectFails, ReturnsTheCodeAndLeavesNothingRunning)
{
    const FailedConnect& c = GetParam();
    int port = c.refusingPort ? RefusingPort() : m_peer.Port();
    int threads = CountThreads();
    SocketSpy spy;
    ASSERT_TRUE(spy.Installed());

    EXPECT_EQ(m_pNet->Connect(c.host.empty() ? nullptr : c.host.c_str(), port, 0, nullptr, 0, 0), c.expected);
    EXPECT_EQ(spy.Lookups(), c.lookups);
    EXPECT_EQ(m_pNet->GetConnectionCount(), 0u);
    EXPECT_EQ(m_pNet->m_lConnectedCount, 0);
    EXPECT_EQ(m_pNet->FramingsMade(), 0) << "no notification object for a connection that never stood";
    EXPECT_EQ(CountThreads(), threads) << "no thread started";
}

// A host of 499 characters reaches the resolver whole, where the spy refuses it; one of 500 fails
// with WSAHOST_NOT_FOUND before any lookup, as do a dotted address, which needs none, and a null
// host.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectFails,
    ::testing::Values(
        FailedConnect{"Refused", L"127.0.0.1", true, WSAECONNREFUSED, {}},
        FailedConnect{
            "Unresolvable", L"no-such-host.invalid", false, WSAHOST_NOT_FOUND, {"no-such-host.invalid"}},
        FailedConnect{"LongestHostTextGoesWholeToTheResolver",
                      std::wstring(499, L'a'),
                      false,
                      WSAHOST_NOT_FOUND,
                      {std::string(499, 'a')}},
        FailedConnect{"HostTooLongForTheResolver", std::wstring(500, L'a'), false, WSAHOST_NOT_FOUND, {}},
        FailedConnect{"NoHost", L"", false, WSAHOST_NOT_FOUND, {}}),
    [](const ::testing::TestParamInfo<FailedConnect>& info) { return std::string(info.param.name); });

struct PortCase
{
    const char* name;
    int port;
    // Bit 0: through a proxy on 127.0.0.1 at proxyPort.
    DWORD flags;
    int proxyPort;
    // Whether the port numbers pass Connect's range check.
    bool valid;
};

class ConnectPort : public LoopbackTest, public ::testing::WithParamInterface<PortCase>
{
};

// A port read from a registry value may be any number; cut to 16 bits it would name
// another port, so one outside 1 to 65535 fails before anything is made.
TEST_P(ConnectPort, OutsideOneTo65535FailsBeforeASocketIsMade)
{
    // A valid port must get past the check and make exactly one socket, whether or not the connect
    // then succeeds; an invalid one fails with WSAEADDRNOTAVAIL and makes no socket, thread,
    // framing or connection.
    const PortCase& c = GetParam();
    int threads = CountThreads();
    SocketSpy spy;
    ASSERT_TRUE(spy.Installed());

    int result = m_pNet->Connect(L"127.0.0.1", c.port, 0, L"127.0.0.1", c.proxyPort, c.flags);
    if (c.valid) {
        EXPECT_NE(result, WSAEADDRNOTAVAIL);
        EXPECT_EQ(spy.SocketsMade(), 1);
        return;
    }
    EXPECT_EQ(result, WSAEADDRNOTAVAIL);
    EXPECT_EQ(spy.SocketsMade(), 0);
    EXPECT_EQ(m_pNet->GetConnectionCount(), 0u);
    EXPECT_EQ(m_pNet->m_lConnectedCount, 0);
    EXPECT_EQ(m_pNet->FramingsMade(), 0);
    EXPECT_EQ(CountThreads(), threads) << "no thread started";
}

// 348731 cut to 16 bits is 21051, a port that exists; TargetBehindAProxy shows that the target
// port is checked even when flag bit 0 sends the connection through a proxy, and the Proxy cases
// show that the proxy port is checked then too. With flags 0, proxyPort 0 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectPort,
    ::testing::Values(PortCase{"Zero", 0, 0, 0, false}, PortCase{"Negative", -1, 0, 0, false},
                      PortCase{"Above65535", 65536, 0, 0, false}, PortCase{"FarAbove", 348731, 0, 0, false},
                      PortCase{"One", 1, 0, 0, true}, PortCase{"Highest", 65535, 0, 0, true},
                      PortCase{"TargetBehindAProxy", 348731, 1, 1080, false},
                      PortCase{"ProxyZero", 80, 1, 0, false},
                      PortCase{"ProxyAbove65535", 80, 1, 65536, false}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

struct Target
{
    const char* name;
    const wchar_t* host;
    std::vector<std::string> lookups;
};

class ConnectsTo : public LoopbackTest, public ::testing::WithParamInterface<Target>
{
};

// A dotted address connects without a lookup; a name is passed to the resolver once, as it stands.
TEST_P(ConnectsTo, AskingTheResolverOnlyForAName)
{
    SocketSpy spy;
    ASSERT_TRUE(spy.Installed());
    EXPECT_EQ(m_pNet->Connect(GetParam().host, m_peer.Port(), 0, nullptr, 0, 0), 0);
    EXPECT_EQ(spy.Lookups(), GetParam().lookups);
    EXPECT_TRUE(m_peer.WaitForAccepted(1, 5000));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectsTo,
                         ::testing::Values(Target{"Address", L"127.0.0.1", {}},
                                           Target{"Name", L"localhost", {"localhost"}}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

// 42 is the user parameter, which must arrive in m_pUserParam. Attach and OnConnected have both
// run before Connect returns, and the connected count was already 1 when OnConnected ran.
TEST_F(Connection, HasReportedItselfConnectedWhenConnectReturns)
{
    ASSERT_EQ(ConnectToPeer(42), 0);
    EXPECT_EQ(m_pNotify->Events(), (std::vector<std::string>{"attach", "connected"}));
    EXPECT_EQ(m_pNotify->ConnectedCountAtConnect(), 1) << "in the connected list before OnConnected";
    EXPECT_EQ(m_pNet->m_lConnectedCount, 1);
    EXPECT_EQ(m_pNet->GetConnectionCount(), 1u);
    EXPECT_EQ(m_pNotify->m_pUserParam, 42u);
    EXPECT_TRUE(m_peer.WaitForAccepted(1, 5000));
    VNetConInterface* connection = ConnectionOf(m_pNotify);
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->IsMessageMode());
    Release(connection);
}

// A Disconnect between the TCP connect and the start of the threads is forgotten by the
// start, so Connect's success always means a running connection.
TEST_F(Connection, ADisconnectBeforeTheThreadsStartLeavesItRunning)
{
    // The hook runs inside Connect after the TCP connect, when the framing is made. The trace
    // shows that this Disconnect found the connection in the thread list, yet bytes still arrive
    // and the count stays 1, so the start went on.
    m_pNet->m_onCreateFraming = [&] { m_pNet->Disconnect(nullptr, false, nullptr); };
    ASSERT_EQ(ConnectToPeer(), 0);
    m_pNet->m_onCreateFraming = nullptr;
    EXPECT_TRUE(m_pNet->Traced("VNet::Disconnect TreadList Contains 1 Entries"));
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    ASSERT_TRUE(m_peer.SendBytes("up"));
    EXPECT_TRUE(m_pNotify->WaitForBytes(2, 5000));
    EXPECT_EQ(m_pNet->m_lConnectedCount, 1);
    EXPECT_EQ(m_pNotify->Events(), (std::vector<std::string>{"attach", "connected", "receive"}));
}

// 100 KiB sent at once must arrive whole and in order, in receive chunks of at most 20000 bytes
// each.
TEST_F(Connection, DeliversThePeersBytesWholeInOrderInBoundedChunks)
{
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    std::string sent = Pattern(100 * 1024, 1);
    ASSERT_TRUE(m_peer.SendBytes(sent));
    ASSERT_TRUE(m_pNotify->WaitForBytes(sent.size(), 10000));
    EXPECT_EQ(m_pNotify->Bytes(), sent);
    for (int size : m_pNotify->ChunkSizes())
        EXPECT_LE(size, 20000);
}

struct Outgoing
{
    const char* name;
    std::vector<size_t> sizes;
};

class ConnectionSends : public LoopbackTest, public ::testing::WithParamInterface<Outgoing>
{
};

// Each block gets an extra reference for the test, released at the end, so that its event and
// status can still be read once the connection is done with it; m_nStatus 0 marks a block sent in
// full.
TEST_P(ConnectionSends, BlocksReachThePeerWholeAndInOrderInPieces)
{
    SocketSpy spy;
    ASSERT_TRUE(spy.Installed());
    ASSERT_EQ(ConnectToPeer(), 0);
    VNetConInterface* connection = ConnectionOf(m_pNotify);
    ASSERT_NE(connection, nullptr);
    std::string expected;
    std::vector<VNetMessageOut*> blocks;
    for (size_t i = 0; i < GetParam().sizes.size(); ++i) {
        std::string bytes = Pattern(GetParam().sizes[i], static_cast<unsigned>(i));
        expected += bytes;
        VNetMessageOut* block = Block(bytes, true);
        blocks.push_back(block);
        AddRef(block);
        ASSERT_EQ(connection->Send(block), 0);
    }
    // A block completes after the spy has noted its last write; the peer may have the bytes
    // before that.
    for (VNetMessageOut* block : blocks) {
        EXPECT_EQ(WaitForSingleObject(block->m_hEventDone, 20000), WAIT_OBJECT_0);
        EXPECT_EQ(block->m_nStatus, 0);
    }
    ASSERT_TRUE(m_peer.WaitForBytes(expected.size(), 20000));
    EXPECT_EQ(m_peer.Bytes(), expected);
    ExpectWrittenInPieces(spy.Writes(), blocks);
    for (VNetMessageOut* block : blocks)
        Release(block);
    Release(connection);
}

// 2000 blocks whose sizes cycle through 1 to 97 bytes: twenty full cycles of 4753 bytes plus 1 to
// 60, 96890 bytes in all.
std::vector<size_t> SmallSizes()
{
    std::vector<size_t> sizes;
    for (size_t i = 0; i < 2000; ++i)
        sizes.push_back(1 + i % 97);
    return sizes;
}

// 25000 bytes fits one piece exactly and 25001 needs a second write of 1 byte, so the pieces must
// restart at each block boundary.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectionSends,
                         ::testing::Values(Outgoing{"LargerThanTwoPieces", {60000}},
                                           Outgoing{"ManySmall", SmallSizes()},
                                           Outgoing{"LargeBetweenSmall", {3, 60000, 1, 25000, 25001, 7}}),
                         [](const ::testing::TestParamInfo<Outgoing>& info) {
                             return std::string(info.param.name);
                         });

// 24 blocks of 1 MiB while the peer does not read exceed what the socket buffers take, so the last
// block cannot finish within 500 ms. Once the peer reads again, every block must complete, some
// write must have failed on the full socket, and that write must be taken up again at the same
// place.
TEST_F(Connection, ResumesOnWriteWhenAPeerThatStoppedReadingDrains)
{
    SocketSpy spy;
    ASSERT_TRUE(spy.Installed());
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    m_peer.SetReading(false);
    VNetConInterface* connection = ConnectionOf(m_pNotify);
    ASSERT_NE(connection, nullptr);

    const size_t kBlock = 1024 * 1024;
    const int kBlocks = 24;
    std::string expected;
    std::vector<VNetMessageOut*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        std::string bytes = Pattern(kBlock, static_cast<unsigned>(i));
        expected += bytes;
        VNetMessageOut* block = Block(bytes, true);
        blocks.push_back(block);
        AddRef(block);
        ASSERT_EQ(connection->Send(block), 0);
    }
    EXPECT_EQ(WaitForSingleObject(blocks.back()->m_hEventDone, 500), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the socket must have pushed back";
    EXPECT_TRUE(m_peer.Bytes().empty());

    m_peer.SetReading(true);
    for (VNetMessageOut* block : blocks) {
        EXPECT_EQ(WaitForSingleObject(block->m_hEventDone, 60000), WAIT_OBJECT_0);
        EXPECT_EQ(block->m_nStatus, 0);
    }
    ASSERT_TRUE(m_peer.WaitForBytes(expected.size(), 60000));
    // Compared with EXPECT_TRUE so that a mismatch does not print 24 MiB twice.
    EXPECT_TRUE(m_peer.Bytes() == expected) << "every byte once, in order";
    std::vector<SocketWrite> writes = spy.Writes();
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [](const SocketWrite& w) { return w.failed; }))
        << "a write met a full socket";
    ExpectWrittenInPieces(writes, blocks);
    for (VNetMessageOut* block : blocks)
        Release(block);
    Release(connection);
}

// The peer sends 100 KiB and closes while each receive is delayed 30 ms, so the I/O thread sees
// the close long before the receiver has handed everything on; "disconnected" must still come
// last, after every byte.
TEST_F(Connection, APeerThatClosesHasEverythingItSentDeliveredBeforeTheEnd)
{
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    // A slow receiver: the I/O thread sees the close long before the last chunk is handed on.
    m_pNotify->SetReceiveDelay(30);
    std::string sent = Pattern(100 * 1024, 2);
    ASSERT_TRUE(m_peer.CloseAfterSending(sent));

    ASSERT_TRUE(m_pNotify->WaitForEvent("disconnected", 20000));
    EXPECT_TRUE(m_pNotify->Bytes() == sent) << m_pNotify->Bytes().size() << " of " << sent.size() << " bytes";
    EXPECT_EQ(m_pNotify->Events(),
              (std::vector<std::string>{"attach", "connected", "receive", "disconnected"}));
    EXPECT_TRUE(m_pNet->WaitForNoConnections(5000)) << "the connected count goes back to 0";
    EXPECT_TRUE(m_peer.WaitForClientClosed(5000));
}

// attach runs on the thread that calls Connect, connected and disconnected on one I/O thread, and
// receive on a third thread, distinct from both.
TEST_F(Connection, NotifiesOnItsOwnThreads)
{
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    ASSERT_TRUE(m_peer.CloseAfterSending("bye"));
    ASSERT_TRUE(m_pNotify->WaitForEvent("disconnected", 5000));

    DWORD caller = GetCurrentThreadId();
    DWORD io = m_pNotify->ThreadOf("connected");
    DWORD receiver = m_pNotify->ThreadOf("receive");
    EXPECT_EQ(m_pNotify->ThreadOf("attach"), caller) << "attached on the thread that connects";
    EXPECT_NE(io, caller);
    EXPECT_EQ(m_pNotify->ThreadOf("disconnected"), io) << "started and ended on the I/O thread";
    EXPECT_NE(receiver, 0u);
    EXPECT_NE(receiver, caller);
    EXPECT_NE(receiver, io) << "received on a thread of its own";
}

// A second Disconnect also returns 0. A block sent afterwards is refused with -1, and its event is
// already set with status -1 when Send returns.
TEST_F(Connection, RefusesBlocksOnceDisconnected)
{
    ASSERT_EQ(ConnectToPeer(), 0);
    VNetConInterface* connection = ConnectionOf(m_pNotify);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->Disconnect(), 0);
    EXPECT_EQ(connection->Disconnect(), 0) << "twice is harmless";

    VNetMessageOut* block = Block("late", true);
    AddRef(block);
    EXPECT_EQ(connection->Send(block), -1);
    EXPECT_EQ(WaitForSingleObject(block->m_hEventDone, 0), WAIT_OBJECT_0) << "the sender is told at once";
    EXPECT_EQ(block->m_nStatus, -1);
    Release(block);
    Release(connection);

    EXPECT_TRUE(m_pNotify->WaitForEvent("disconnected", 5000));
    EXPECT_TRUE(m_peer.WaitForClientClosed(5000));
    EXPECT_TRUE(m_pNet->WaitForNoConnections(5000));
}

// A connection whose every block after the first cannot be made, as when memory runs out.
class ShortOfMemory : public VNetCon
{
public:
    using VNetCon::VNetCon;
    // The first received block is built normally and every later one comes back null, so the
    // second chunk cannot be kept.
    VNetMessage* NewReceivedBlock(const BYTE* data, int length) override
    {
        return ++m_nBlocks > 1 ? nullptr : VNetCon::NewReceivedBlock(data, length);
    }

private:
    int m_nBlocks = 0;
};

TEST_F(Connection, ABlockThatCannotBeKeptEndsTheConnection)
{
    // Built by hand rather than through m_pNet->Connect, the connection gets the shutdown event
    // created first, as every test here that makes a VNetCon itself does.
    ASSERT_EQ(m_pNet->CreateShutdownEvent(), 0);
    VNetCon* connection = new ShortOfMemory(m_pNet);
    AddRef(connection);
    ASSERT_EQ(connection->Connect(L"127.0.0.1", m_peer.Port(), 0, nullptr, 0, 0), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    ASSERT_TRUE(m_peer.SendBytes("one"));
    ASSERT_TRUE(m_pNotify->WaitForBytes(3, 5000));
    ASSERT_TRUE(m_peer.SendBytes("two"));

    EXPECT_TRUE(m_pNotify->WaitForEvent("disconnected", 5000));
    // The lost block ends the connection; only the first 3-byte chunk reaches the notification
    // object, with no empty one in its place.
    EXPECT_EQ(m_pNotify->ChunkSizes(), std::vector<int>{3}) << "no empty chunk in place of the lost one";
    EXPECT_TRUE(m_peer.WaitForClientClosed(5000));
    Release(connection);
}

// A listener on loopback with port 0 takes any free port, which getsockname writes back into
// address; the backlog of 1 holds the client's connect until accept. AttachSocket takes the host
// text and port only as labels for the peer, while the local address and port come from the
// socket.
TEST_F(Connection, TakesOverAnAcceptedSocket)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    SOCKET accepted = accept(listener, nullptr, nullptr);
    ASSERT_NE(accepted, INVALID_SOCKET);

    ASSERT_EQ(m_pNet->CreateShutdownEvent(), 0);
    VNetCon* connection = new VNetCon(m_pNet);
    ASSERT_EQ(connection->AttachSocket(accepted, L"caller.example", 4711), 0);
    EXPECT_STREQ(m_pNotify->m_szPeerHost, L"caller.example");
    EXPECT_EQ(m_pNotify->m_nPeerPort, 4711);
    EXPECT_STREQ(m_pNotify->m_szLocalAddress, L"127.0.0.1");
    EXPECT_EQ(m_pNotify->m_nLocalPort, address.sin_port) << "as the socket reports it";
    EXPECT_EQ(m_pNet->m_lConnectedCount, 1);

    send(client, "hello", 5, 0);
    EXPECT_TRUE(m_pNotify->WaitForBytes(5, 5000));
    EXPECT_EQ(m_pNotify->Bytes(), "hello");
    closesocket(client);
    EXPECT_TRUE(m_pNotify->WaitForEvent("disconnected", 5000));
    EXPECT_TRUE(m_pNet->WaitForNoConnections(5000));
    closesocket(listener);
}

// Attaching INVALID_SOCKET fails after the attach notification. The start must undo what it took:
// the notification object's connection reference, the connected count and its threads, leaving
// only the creator's reference.
TEST_F(Connection, AFailedStartLetsGoOfEverythingItTook)
{
    ASSERT_EQ(m_pNet->CreateShutdownEvent(), 0);
    int threads = CountThreads();
    VNetCon* connection = new VNetCon(m_pNet);
    // The I/O thread cannot select the events of a socket that is none.
    EXPECT_EQ(connection->AttachSocket(INVALID_SOCKET, L"caller.example", 4711), -1);
    EXPECT_EQ(m_pNotify->Events(), std::vector<std::string>{"attach"});
    VNetConInterface* held = m_pNotify->GetConnection();
    EXPECT_EQ(held, nullptr) << "the notification object holds the connection no more";
    // Drops a reference still held, so that a failure here does not also break the fixture's
    // teardown.
    if (held) {
        Release(held);
        m_pNotify->SetConnection(nullptr);
    }
    EXPECT_EQ(m_pNet->m_lConnectedCount, 0);
    EXPECT_EQ(connection->m_lRefCount, 1) << "only the creator's reference is left";
    Release(connection);
    EXPECT_EQ(m_pNet->GetConnectionCount(), 0u);
    WaitUntil([&] { return CountThreads() == threads; }, 5000, 20);
    EXPECT_EQ(CountThreads(), threads);
}

// Odd cycles disconnect from this side with a wait, even ones let the peer close after "bye"; i is
// also the running count of connections the peer has accepted.
TEST_F(Connection, ManyCyclesLeaveNoThreadHandleOrObjectBehind)
{
    auto cycle = [&](int i) {
        ASSERT_EQ(ConnectToPeer(), 0);
        ASSERT_TRUE(m_peer.WaitForAccepted(i, 5000));
        if (i % 2) {
            m_pNet->Disconnect(nullptr, true, nullptr);
        } else {
            ASSERT_TRUE(m_peer.CloseAfterSending("bye"));
            ASSERT_TRUE(m_pNet->WaitForNoConnections(5000));
        }
        ASSERT_TRUE(m_peer.WaitForClientClosed(5000));
    };
    // Warm-up cycles: what WinSock and Wine set up on first use is no leak.
    int i = 1;
    for (; i <= 10; ++i)
        cycle(i);
    Sleep(100);
    // The baseline of live objects, threads and handles is taken after ten warm-up cycles and a
    // short pause, then compared after 60 more.
    LONG live = VUnknown::LiveObjects();
    int threads = CountThreads();
    int handles = CountHandles();
    ASSERT_GT(handles, 0);

    const int kCycles = 60;
    for (; i <= 10 + kCycles; ++i)
        cycle(i);

    EXPECT_TRUE(WaitForLiveObjects(live, 5000));
    // Wine itself makes a few handles of its own now and then (a pool thread, its locks),
    // so the handles are allowed a small margin; one handle lost per connection would
    // exceed it many times over.
    const int kWineMargin = 6;
    WaitUntil([&] { return CountThreads() == threads && CountHandles() <= handles + kWineMargin; }, 5000, 20);
    EXPECT_EQ(CountThreads(), threads);
    EXPECT_LE(CountHandles(), handles + kWineMargin);
}

// The handshake of a proxy, as the test tells it to behave: finish with success once the
// proxy answers "OK", refuse at once, or never finish.
class FakeHandshake : public VNetProxyHandshake
{
public:
    // Succeed sends a greeting and finishes on the proxy's "OK", Refuse finishes with
    // WSAECONNREFUSED at once, Silent never finishes on its own.
    enum Behaviour
    {
        Succeed,
        Refuse,
        Silent
    };

    explicit FakeHandshake(Behaviour behaviour)
        : m_behaviour(behaviour), m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~FakeHandshake() override { CloseHandle(m_hDone); }

    // The target is kept so that the test can check what Connect passed on.
    void SetTarget(const wchar_t* host, int port) override
    {
        m_target = host;
        m_nTargetPort = port;
    }
    HANDLE GetCompletionEvent() override { return m_hDone; }
    int GetResult() override { return m_nResult; }

    // The Silent case does nothing here, so Connect can only end by its proxy time-out.
    void OnConnected() override
    {
        if (m_behaviour == Refuse)
            Finish(WSAECONNREFUSED);
        else if (m_behaviour == Succeed)
            SendGreeting();
    }
    // Only a chunk that is exactly "OK" finishes the handshake; "O" and "K" in two chunks would be
    // ignored. On success the connection gets its framing, the handshake drops its own reference
    // to it and reports 0.
    void OnReceive(const BYTE* data, int length) override
    {
        if (std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)) != "OK")
            return;
        VNetConInterface* connection = GetConnection();
        connection->InstallFraming();
        Release(connection);
        SetConnection(nullptr);
        Finish(0);
    }
    // Reports a refusal only if no result was set yet, so an earlier success or refusal stands.
    void OnDisconnected() override
    {
        SetConnection(nullptr);
        if (WaitForSingleObject(m_hDone, 0) != WAIT_OBJECT_0)
            Finish(WSAECONNREFUSED);
    }

    std::wstring m_target;
    int m_nTargetPort = 0;

private:
    // The 5-byte "HELLO" is what the test's proxy thread waits for before it answers; the block is
    // sent without an event and without a reference kept by the handshake.
    void SendGreeting()
    {
        VNetConInterface* connection = GetConnection();
        VNetMessageOut* greeting = Block("HELLO", false);
        connection->Send(greeting);
        Release(connection);
    }
    // The result is stored before the event is set, so a waiter woken by the event reads the final
    // value.
    void Finish(int result)
    {
        m_nResult = result;
        SetEvent(m_hDone);
    }

    Behaviour m_behaviour;
    HANDLE m_hDone;
    int m_nResult = 0;
};

// The factory is a plain function pointer, so the behaviour to build with and the handshake it
// made pass through these globals.
FakeHandshake::Behaviour g_behaviour = FakeHandshake::Succeed;
FakeHandshake* g_pHandshake = nullptr;

// The extra reference lets the test read the handshake after Connect; TearDown releases it.
VNetProxyHandshake* MakeFakeHandshake()
{
    g_pHandshake = new FakeHandshake(g_behaviour);
    AddRef(g_pHandshake);
    return g_pHandshake;
}

struct ProxyCase
{
    const char* name;
    bool withFactory;
    FakeHandshake::Behaviour behaviour;
    int expected;
    // Short only where the case waits it out; elsewhere far above what the peer needs.
    DWORD proxyTimeout;
};

class ThroughProxy : public LoopbackTest, public ::testing::WithParamInterface<ProxyCase>
{
protected:
    // The factory installed before the test is saved and cleared, so that each case installs
    // exactly its own, and TearDown puts it back.
    void SetUp() override
    {
        LoopbackTest::SetUp();
        m_pfnDefault = SetProxyHandshakeFactory(nullptr);
    }
    void TearDown() override
    {
        SetProxyHandshakeFactory(m_pfnDefault);
        if (g_pHandshake)
            Release(g_pHandshake);
        g_pHandshake = nullptr;
        LoopbackTest::TearDown();
    }

    VNetProxyFactory m_pfnDefault = nullptr;
};

TEST_P(ThroughProxy, ConnectWaitsForTheHandshake)
{
    const ProxyCase& c = GetParam();
    g_behaviour = c.behaviour;
    SetProxyHandshakeFactory(c.withFactory ? &MakeFakeHandshake : nullptr);
    // Each case sets the time-out that Connect allows the handshake.
    m_pNet->m_dwProxyTimeout = c.proxyTimeout;
    // The peer plays the proxy and answers the greeting.
    std::thread proxy([&] {
        // The peer plays the proxy only when a succeeding handshake is installed: it waits for the
        // 5-byte greeting and answers "OK".
        if (c.withFactory && c.behaviour == FakeHandshake::Succeed && m_peer.WaitForBytes(5, 5000))
            m_peer.SendBytes("OK");
    });

    DWORD start = GetTickCount();
    int result = m_pNet->Connect(L"target.example", 7221, 0, L"127.0.0.1", m_peer.Port(), 1);
    DWORD took = GetTickCount() - start;
    proxy.join();

    EXPECT_EQ(result, c.expected);
    EXPECT_LT(took, 5000u);
    if (g_pHandshake) {
        EXPECT_EQ(g_pHandshake->m_target, L"target.example");
        EXPECT_EQ(g_pHandshake->m_nTargetPort, 7221);
    }
    // After a proxied success the framing has only been attached, and bytes the peer sends
    // afterwards still reach it.
    if (result == 0) {
        EXPECT_EQ(m_pNotify->Events(), std::vector<std::string>{"attach"}) << "the framing sees no start";
        ASSERT_TRUE(m_peer.SendBytes("after"));
        EXPECT_TRUE(m_pNotify->WaitForBytes(5, 5000));
        EXPECT_EQ(m_pNotify->Bytes(), "after");
    } else {
        EXPECT_EQ(m_pNet->FramingsMade(), 0);
        EXPECT_TRUE(m_pNet->WaitForNoConnections(5000));
    }
}

// NeverAnswers waits out its 300 ms time-out and fails with WSAETIMEDOUT well within the 5000 ms
// limit; with no factory installed, a proxied Connect returns -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThroughProxy,
    ::testing::Values(ProxyCase{"Succeeds", true, FakeHandshake::Succeed, 0, 4000},
                      ProxyCase{"Refused", true, FakeHandshake::Refuse, WSAECONNREFUSED, 4000},
                      ProxyCase{"NeverAnswers", true, FakeHandshake::Silent, WSAETIMEDOUT, 300},
                      ProxyCase{"NoHandshakeInstalled", false, FakeHandshake::Succeed, -1, 4000}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

} // namespace
