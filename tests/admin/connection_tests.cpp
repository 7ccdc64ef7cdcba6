// The admin connection's requests and notifications over the in-memory test connection.
#include "admin/connection.h"

#include "admin/messages.h"
#include "net/params.h"
#include "net/wire.h"
#include "tests/admin/param_bytes.h"
#include "tests/support/hold_point.h"
#include "tests/support/live_objects.h"
#include "tests/support/peer_codec.h"
#include "tests/support/test_connection.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// One decoder is fed every frame in turn and collects all decoded messages in order.
std::vector<PeerMessage> Decode(const std::vector<Bytes>& frames)
{
    PeerFrameDecoder decoder;
    std::vector<PeerMessage> messages;
    for (const Bytes& frame : frames) {
        decoder.Feed(reinterpret_cast<const char*>(frame.data()), frame.size(), messages);
    }
    return messages;
}

// Copies the encoded frame's chars into the byte vector that Deliver takes.
Bytes Encode(const PeerMessage& message)
{
    const std::string frame = EncodePeerFrame(message);
    return Bytes(frame.begin(), frame.end());
}

// Tells which operations ran; the 1007 handler makes a request, as a handler must not.
class TestClient : public VUserManagerConnection
{
public:
    // Records the dump type so the recorded sequence of operations can be compared as strings.
    void OnDumpBegin(int type) override { calls.push_back("DumpBegin " + std::to_string(type)); }
    // The value starts at 77 so a refused request can be seen to leave it untouched. The call is
    // timed to show that the refusal comes at once, not after the time-out.
    void OnMessage1007() override
    {
        const DWORD start = GetTickCount();
        int value = 77;
        requestResult = QueryServerVersion(&value, nullptr, nullptr);
        requestMs = GetTickCount() - start;
        requestValue = value;
        calls.push_back("1007");
    }

    // Writes the connection state directly, so a later close can be checked to reset it. The text
    // must fit the m_szConnectionText buffer.
    void SetConnectionState(int value, const wchar_t* text)
    {
        m_nConnectionValue = value;
        wcscpy(m_szConnectionText, text);
    }

    std::vector<std::string> calls;
    int requestResult = 0;
    DWORD requestMs = 0;
    int requestValue = 0;
};

class AdminConnectionTest : public LiveObjectsTest
{
protected:
    // Each test starts with a connected client whose requests time out after 2000 ms. The client
    // takes an extra reference before Attach, and TearDown releases it after the connection.
    void SetUp() override
    {
        LiveObjectsTest::SetUp();
        client = new TestClient;
        client->m_dwCallTimeout = 2000;
        connection = new VTestConnection;
        AddRef(client);
        connection->Attach(client);
        connection->Connected();
    }

    void TearDown() override
    {
        connection->Close();
        Release(connection);
        Release(client);
        LiveObjectsTest::TearDown();
    }

    // Every request is answered from inside Send with reply (header echoed).
    void AnswerWith(const PeerParams& reply)
    {
        // The reply is delivered from inside Send, before Send returns, so the request's answer is
        // already there when it starts waiting. Loops over cases call this again for each case's
        // reply.
        connection->SetOnSend([this, reply](const Bytes& frame) {
            const std::vector<PeerMessage> requests = Decode({frame});
            // An ASSERT inside the lambda returns only from the lambda. A frame holding other than
            // one message fails the test and delivers nothing.
            ASSERT_EQ(requests.size(), 1u);
            // Copying the request keeps its reserved field, request id and call id; only the kind
            // and the parameters change.
            PeerMessage answer = requests[0];
            answer.kind = KindReply;
            answer.params = reply;
            connection->Deliver(Encode(answer));
        });
    }

    // Decodes everything written to the connection so far, in the order it was sent.
    std::vector<PeerMessage> Requests() { return Decode(connection->Written()); }

    TestClient* client = nullptr;
    VTestConnection* connection = nullptr;
};

// Buffers that show whether anything was written to them.
struct VersionOutputs
{
    // Both buffers are filled with '#' and ended with a NUL at index kServerVersionTextSize, so
    // any write shows as a changed character.
    VersionOutputs()
    {
        std::fill(std::begin(version), std::end(version), L'#');
        std::fill(std::begin(second), std::end(second), L'#');
        version[kServerVersionTextSize] = second[kServerVersionTextSize] = 0;
    }
    // True only when value still holds 0x5A5A and every one of the kServerVersionTextSize
    // characters of both buffers is still '#'.
    bool Untouched() const
    {
        return value == 0x5A5A && std::wstring(version) == std::wstring(kServerVersionTextSize, L'#') &&
               std::wstring(second) == std::wstring(kServerVersionTextSize, L'#');
    }

    int value = 0x5A5A;
    wchar_t version[kServerVersionTextSize + 1];
    wchar_t second[kServerVersionTextSize + 1];
};

TEST_F(AdminConnectionTest, RequestsGoOutWithoutParameters)
{
    // A reply holding only a zero result answers both requests.
    AnswerWith({IntBytes(0)});
    int value = 0;
    ServiceStatList list;
    ASSERT_EQ(client->QueryServerVersion(&value, nullptr, nullptr), 0);
    ASSERT_EQ(client->QueryStatistics(list), 0);
    const std::vector<PeerMessage> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].kind, uint32_t(KindRequest));
        EXPECT_EQ(requests[i].reserved, 0u);
        // Request ids count from 0 on this connection, one for each request.
        EXPECT_EQ(requests[i].requestId, i);
        EXPECT_TRUE(requests[i].params.empty());
    }
    EXPECT_EQ(requests[0].callId, uint32_t(ReqServerVersion));
    EXPECT_EQ(requests[1].callId, uint32_t(ReqStatistics));
}

TEST_F(AdminConnectionTest, VersionReplyIsReadAsItCame)
{
    // The expected outputs show how the client reads a reply. A missing integer, or one of the
    // wrong size (2 or 8 bytes), gives 0. A text ends at its first NUL or at the end of its bytes,
    // and an odd last byte is dropped: "odd" plus 0x41 gives "odd". A text is cut to 254
    // characters.
    const struct
    {
        const char* name;
        PeerParams reply;
        int result;
        int value;
        std::wstring version;
        std::wstring second;
    } cases[] = {
        {"full reply",
         {IntBytes(0), IntBytes(5), WideBytes(L"6.1.2"), WideBytes(L"build 7")},
         0,
         5,
         L"6.1.2",
         L"build 7"},
        {"result passed on", {IntBytes(-7), IntBytes(1), WideBytes(L"v")}, -7, 1, L"v", L""},
        {"empty reply", {}, 0, 0, L"", L""},
        {"integers of the wrong size",
         {std::string(2, '\x01'), std::string(8, '\x01'), WideBytes(L"x")},
         0,
         0,
         L"x",
         L""},
        {"texts without NUL, one of odd length",
         {IntBytes(0), IntBytes(0), WideBytes(L"open", false), WideBytes(L"odd", false) + "\x41"},
         0,
         0,
         L"open",
         L"odd"},
        {"text ends at its NUL", {IntBytes(0), "", WideBytes(std::wstring(L"a\0b", 3))}, 0, 0, L"a", L""},
        {"300 characters cut to 254",
         {IntBytes(0), IntBytes(0), WideBytes(std::wstring(300, L'v'))},
         0,
         0,
         std::wstring(254, L'v'),
         L""},
        {"exactly 254 characters",
         {IntBytes(0), IntBytes(0), "", WideBytes(std::wstring(254, L's'))},
         0,
         0,
         L"",
         std::wstring(254, L's')},
    };
    // Each case gets fresh outputs, so a field its reply lacks must come back as 0 or the empty
    // text, not as the '#' fill.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerWith(c.reply);
        VersionOutputs out;
        EXPECT_EQ(client->QueryServerVersion(&out.value, out.version, out.second), c.result);
        EXPECT_EQ(out.value, c.value);
        EXPECT_EQ(std::wstring(out.version), c.version);
        EXPECT_EQ(std::wstring(out.second), c.second);
        // Nothing beyond the 255 characters of a buffer is written.
        EXPECT_EQ(out.version[kServerVersionTextSize - 1] == L'#',
                  c.version.size() < kServerVersionTextSize - 1);
    }
}

TEST_F(AdminConnectionTest, VersionRequestSkipsNullOutputs)
{
    // Each null output is skipped on its own, and the result 3 comes back every time. Each call
    // still sends its own request, three in all.
    AnswerWith({IntBytes(3), IntBytes(5), WideBytes(L"v"), WideBytes(L"s")});
    VersionOutputs out;
    EXPECT_EQ(client->QueryServerVersion(nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(client->QueryServerVersion(nullptr, out.version, nullptr), 3);
    EXPECT_EQ(std::wstring(out.version), L"v");
    EXPECT_EQ(client->QueryServerVersion(&out.value, nullptr, out.second), 3);
    EXPECT_EQ(out.value, 5);
    EXPECT_EQ(std::wstring(out.second), L"s");
    EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(AdminConnectionTest, StatisticsReplyAppendsItsEntries)
{
    const std::string xml = "<statistics><entry serviceuiname=\"a\" servicestate=\"1\"/>"
                            "<entry serviceuiname=\"b\"/></statistics>";
    // The XML is read with or without a closing NUL. A result of the wrong size reads as 0 while
    // the XML is still read. An empty text, or a root other than statistics, appends nothing.
    const struct
    {
        const char* name;
        PeerParams reply;
        int result;
        std::vector<std::wstring> names;
    } cases[] = {
        {"full reply", {IntBytes(0), NarrowBytes(xml)}, 0, {L"old", L"a", L"b"}},
        {"XML without NUL", {IntBytes(4), xml}, 4, {L"old", L"a", L"b"}},
        {"no XML", {IntBytes(2)}, 2, {L"old"}},
        {"empty XML", {IntBytes(0), std::string(1, '\0')}, 0, {L"old"}},
        {"result of the wrong size", {IntBytes(0).substr(0, 3), NarrowBytes(xml)}, 0, {L"old", L"a", L"b"}},
        {"not statistics", {IntBytes(0), NarrowBytes("<properties/>")}, 0, {L"old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerWith(c.reply);
        ServiceStatList list;
        // The preset "old" entry shows that reply entries are appended after existing ones rather
        // than replacing the list.
        list.push_back(ServiceStatEntry());
        list.back().serviceuiname = L"old";
        EXPECT_EQ(client->QueryStatistics(list), c.result);
        std::vector<std::wstring> names;
        for (const ServiceStatEntry& entry : list) {
            names.push_back(entry.serviceuiname);
        }
        EXPECT_EQ(names, c.names);
    }
}

// NoReply is an unanswered call. NotConnected and NoConnection are a connection disconnected or
// closed before the call. DroppedWhileWaiting is a close while the call waits.
enum Failure
{
    NoReply,
    NotConnected,
    NoConnection,
    DroppedWhileWaiting,
};

class FailedRequest : public AdminConnectionTest, public ::testing::WithParamInterface<Failure>
{
};

// Every way a request can fail leaves the outputs as they were.
TEST_P(FailedRequest, LeavesTheOutputsUntouched)
{
    const Failure failure = GetParam();
    // 100 ms ends NoReply quickly. DroppedWhileWaiting gets 20000 ms, so only the close can end
    // its call within the 10000 ms checked below.
    client->m_dwCallTimeout = failure == DroppedWhileWaiting ? 20000 : 100;
    if (failure == NotConnected) {
        connection->Disconnect();
    } else if (failure == NoConnection) {
        connection->Close();
    }
    std::thread dropper;
    if (failure == DroppedWhileWaiting) {
        // Waits until the request has been written, so the close comes while the call waits, not
        // before it is sent.
        dropper = std::thread([this] {
            WaitUntil([this] { return !connection->Written().empty(); }, 10000, 1);
            connection->Close();
        });
    }
    VersionOutputs out;
    ServiceStatList list;
    list.push_back(ServiceStatEntry());
    const DWORD start = GetTickCount();
    EXPECT_EQ(client->QueryServerVersion(&out.value, out.version, out.second), -1);
    if (dropper.joinable()) {
        dropper.join();
        EXPECT_LT(GetTickCount() - start, 10000u);
    }
    // For DroppedWhileWaiting the connection is closed by now, so this second request meets a
    // closed connection.
    EXPECT_EQ(client->QueryStatistics(list), -1);
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(list.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedRequest,
                         ::testing::Values(NoReply, NotConnected, NoConnection, DroppedWhileWaiting));

TEST_F(AdminConnectionTest, ARequestFromANotificationFailsAtOnce)
{
    // The handler makes its request on the thread that delivers the notification. It must get -1
    // without sending anything, well inside this 20000 ms time-out.
    client->m_dwCallTimeout = 20000;
    // The fields are reserved, kind, request id, call id and parameters, in that order: a
    // call-kind message Msg1007 without parameters.
    connection->Deliver(Encode(PeerMessage{0, KindCall, 0, Msg1007, {}}));
    ASSERT_EQ(client->calls, std::vector<std::string>{"1007"});
    EXPECT_EQ(client->requestResult, -1);
    EXPECT_EQ(client->requestValue, 77);
    EXPECT_LT(client->requestMs, 1000u);
    EXPECT_TRUE(connection->Written().empty());

    // Outside the notification the same thread may request again.
    AnswerWith({IntBytes(0), IntBytes(9)});
    int value = 0;
    EXPECT_EQ(client->QueryServerVersion(&value, nullptr, nullptr), 0);
    EXPECT_EQ(value, 9);
}

// Its handler of message 1002 with a first value of 1 waits until let go, then makes a
// request, as a handler must not.
class HeldClient : public VUserManagerConnection
{
public:
    // Only the first connection's message, with first value 1, stops here, and hold.Stop keeps it
    // until LetGo. Messages with any other first value return at once.
    void OnMessage1002(int first, int) override
    {
        if (first != 1)
            return;
        hold.Stop();
        const DWORD start = GetTickCount();
        requestResult = QueryServerVersion(nullptr, nullptr, nullptr);
        requestMs = GetTickCount() - start;
    }

    HoldPoint hold;
    int requestResult = 0;
    DWORD requestMs = 0;
};

using AdminNotificationGuard = LiveObjectsTest;

// A receiver held in a notification and the next connection's receiver passing through
// one of the same client: the second must not lift the first one's guard.
TEST_F(AdminNotificationGuard, IsKeptForEachThread)
{
    HeldClient* client = new HeldClient;
    client->m_dwCallTimeout = 2000;
    VTestConnection* first = new VTestConnection;
    AddRef(client);
    first->Attach(client);
    first->Connected();
    // The first connection delivers on its own thread, which stops in the handler. WaitForArrival
    // then confirms the thread is held there.
    std::thread held([&] {
        first->Deliver(Encode(PeerMessage{0, KindCall, 0, Msg1002, {IntBytes(1), IntBytes(0)}}));
    });
    EXPECT_TRUE(client->hold.WaitForArrival(5000));

    VTestConnection* second = new VTestConnection;
    AddRef(client);
    second->Attach(client);
    second->Connected();
    // Delivered on this thread with a first value of 0, so its handler returns at once. It still
    // passes through a notification of the same client while the first thread is held.
    second->Deliver(Encode(PeerMessage{0, KindCall, 0, Msg1002, {IntBytes(0), IntBytes(0)}}));
    client->hold.LetGo();
    held.join();

    // The held thread's request still fails, and fails at once, so the second receiver leaving its
    // notification did not lift the first thread's guard.
    EXPECT_EQ(client->requestResult, -1);
    EXPECT_LT(client->requestMs, 1000u) << "failed at once, not after the call time-out";
    EXPECT_TRUE(first->Written().empty());
    EXPECT_TRUE(second->Written().empty());
    for (VTestConnection* connection : {first, second}) {
        connection->Close();
        Release(connection);
    }
    Release(client);
}

TEST_F(AdminConnectionTest, OneWayMessagesReachTheirOperations)
{
    // Only the MsgDump call with DumpBegin and type 4 reaches an operation. The calls list shows
    // that message 1003 and the reply-kind dump record nothing.
    connection->Deliver(Encode(PeerMessage{0, KindCall, 5, MsgDump, {IntBytes(DumpBegin), IntBytes(4)}}));
    connection->Deliver(Encode(PeerMessage{0, KindCall, 6, 1003, {IntBytes(DumpBegin)}}));
    // A reply that nobody waits for is dropped; it is no one-way message.
    connection->Deliver(Encode(PeerMessage{0, KindReply, 7, MsgDump, {IntBytes(DumpBegin), IntBytes(8)}}));
    EXPECT_EQ(client->calls, std::vector<std::string>{"DumpBegin 4"});
}

TEST_F(AdminConnectionTest, ARequestFromTheServerGetsAnEmptyReply)
{
    // A request from the server, with reserved 77, request id 9 and call id 5, gets a reply that
    // echoes those header fields and has no parameters.
    connection->Deliver(Encode(PeerMessage{77, KindRequest, 9, 5, {IntBytes(1)}}));
    const std::vector<PeerMessage> written = Requests();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].reserved, 77u);
    EXPECT_EQ(written[0].kind, uint32_t(KindReply));
    EXPECT_EQ(written[0].requestId, 9u);
    EXPECT_EQ(written[0].callId, 5u);
    EXPECT_TRUE(written[0].params.empty());
}

TEST_F(AdminConnectionTest, DisconnectClearsTheConnectionState)
{
    // A fresh connection reports fixed value 2 and stuffed framing before any state is set.
    EXPECT_EQ(client->GetFixedValue(), 2);
    EXPECT_EQ(client->GetMode(), FramingStuffed);
    client->SetConnectionState(4, L"state");
    // Closing resets the value 4 and the text "state" set above to 0 and the empty text.
    connection->Close();
    EXPECT_EQ(client->GetConnectionValue(), 0);
    EXPECT_EQ(std::wstring(client->GetConnectionText()), L"");
}

} // namespace
