/*
 * Tests VNetFraming: how it cuts a connection's byte stream into frames in each framing mode,
 * sends one-way calls, requests and replies to its handlers, numbers its own requests and matches
 * their replies, and reports how Call and SendRaw ended. VTestConnection serves as the transport:
 * Deliver pushes bytes in as if received, Written records what reached the wire, and its send
 * modes hold or give up writes. TestFraming records every dispatch. Frames are built with the
 * library's VWireFrame and written frames are unstuffed by hand, so headers and parameters can be
 * checked. Each test gets a fresh framing and connection, and Reconnect swaps only the connection,
 * which is how state kept per connection is tested.
 */
#include "net/framing.h"

#include "net/params.h"
#include "net/wire.h"
#include "tests/support/live_objects.h"
#include "tests/support/test_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes IntParam(uint32_t value)
{
    // Least significant byte first, the layout GetInt reads back: 1000 becomes E8 03 00 00.
    return Bytes{BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
}

// A FramingStuffed frame of the library's own encoder (its bytes are checked elsewhere).
Bytes Frame(uint32_t reserved, uint32_t kind, uint32_t requestId, uint32_t callId,
            const std::vector<Bytes>& params = {})
{
    MessageHeader header = {reserved, kind, requestId, callId};
    VNetCallParams list;
    for (size_t i = 0; i < params.size(); ++i)
        list.SetParam(uint32_t(i), params[i].data(), uint32_t(params[i].size()));
    VWireFrame frame;
    EXPECT_TRUE(frame.Encode(header, list, FramingStuffed));
    return Bytes(frame.Data(), frame.Data() + frame.Length());
}

// Reads one whole FramingStuffed frame as the connection was given it.
bool ReadFrame(const Bytes& frame, MessageHeader& header, VNetCallParams& params)
{
    // The shortest frame is a start byte, one body byte (the checksum) and an end byte.
    if (frame.size() < 3 || frame.front() != kFrameStart || frame.back() != kFrameEnd)
        return false;
    Bytes body;
    for (size_t i = 1; i + 1 < frame.size(); ++i) {
        if (frame[i] != kFrameEscape) {
            body.push_back(frame[i]);
            continue;
        }
        // An escape byte is followed by a code for the byte it replaces; this mapping undoes the
        // one StuffedFrame applies.
        BYTE next = frame[++i];
        body.push_back(next == 0xEB ? 0xEE : next == 0xEC ? 0xEF : 0xED);
    }
    // The last unstuffed byte is the checksum over all bytes before it, and only those bytes are
    // decoded.
    if (FrameChecksum(body.data(), body.size() - 1) != body.back())
        return false;
    return DecodePayload(body.data(), body.size() - 1, header, params);
}

// Test names from a case's name field.
template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    // gtest accepts only letters, digits and underscores in names, so "no connection" becomes
    // "no_connection".
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

MessageHeader HeaderOf(const Bytes& frame)
{
    MessageHeader header = {};
    VNetCallParams params;
    // ASSERT cannot be used in a function that returns a value, so a failed read is reported with
    // EXPECT and an empty header is returned.
    EXPECT_TRUE(ReadFrame(frame, header, params));
    return header;
}

// Records what the framing dispatches.
class TestFraming : public VNetFraming
{
public:
    struct OneWay
    {
        DWORD callId;
        int32_t value;
    };

    void OnCall(DWORD callId, VNetCallParams& params) override
    {
        {
            // The lock covers only the record; onCall runs after it is released, so a handler may
            // call back into the framing.
            std::lock_guard<std::mutex> lock(mutex);
            // -1 marks a one-way message that has no integer parameter 0.
            oneWay.push_back({callId, params.GetInt(0, -1)});
        }
        if (onCall)
            onCall(callId);
    }
    void OnRequest(DWORD callId, VNetCallParams& in, VNetCallParams& out) override
    {
        requests.push_back(callId);
        if (answer)
            answer(in, out);
    }
    void OnChecksumError() override { ++checksumErrors; }
    void OnTextLine(const char* text, int length) override { lines.emplace_back(text, length); }

    // Sets where Call takes its next requestId from, so the 32-bit wrap can be reached.
    void SetNextRequestId(DWORD requestId) { m_dwNextRequestId = LONG(requestId); }

    std::mutex mutex;
    std::vector<OneWay> oneWay;
    std::vector<DWORD> requests;
    std::function<void(VNetCallParams&, VNetCallParams&)> answer;
    // Runs after a one-way message is recorded, still inside its dispatch.
    std::function<void(DWORD)> onCall;
    int checksumErrors = 0;
    std::vector<std::string> lines;
};

class FramingTest : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        LiveObjectsTest::SetUp();
        framing = new TestFraming;
        // A lost wake-up fails a test in seconds rather than the 20 s of the default.
        framing->m_dwCallTimeout = 2000;
        connection = new VTestConnection;
    }

    void TearDown() override
    {
        // The connection is closed before both references are dropped.
        connection->Close();
        Release(connection);
        Release(framing);
        LiveObjectsTest::TearDown();
    }

    // Attaches the framing (the connection gets a reference of its own) and starts.
    void Attach() { AddRef(framing), connection->Attach(framing); }
    void Connect()
    {
        Attach();
        // Attach alone leaves the framing attached but not connected, which is the "not connected"
        // case below.
        connection->Connected();
    }

    // The old connection ends and a new one starts on the same framing.
    void Reconnect()
    {
        // The framing stays; the old connection is closed and released before a new one is made
        // and connected.
        connection->Close();
        Release(connection);
        connection = new VTestConnection;
        Connect();
    }

    // Every request written is answered from inside Send, with 1000 + its requestId.
    void AnswerFromSend()
    {
        // OnSend runs inside the framing's write, so the reply arrives before Call starts to wait
        // for it, and Call must still take it. requestId 2 is answered with 1002.
        connection->SetOnSend([this](const Bytes& request) {
            MessageHeader header = HeaderOf(request);
            connection->Deliver(
                Frame(0, KindReply, header.requestId, header.callId, {IntParam(1000 + header.requestId)}));
        });
    }

    // The last frame the connection was given to write.
    DWORD LastWrittenRequestId() { return HeaderOf(connection->Written().back()).requestId; }

    TestFraming* framing = nullptr;
    VTestConnection* connection = nullptr;
};

// The tests set short waits of their own; these are what a framing waits when nobody does.
TEST(FramingDefaults, ACallWaitsFiveSecondsForItsSendAndTwentyForItsReply)
{
    VNetFraming* framing = new VNetFraming;
    EXPECT_EQ(framing->m_dwSendTimeout, 5000u);
    EXPECT_EQ(framing->m_dwCallTimeout, 20000u);
    Release(framing);
}

TEST_F(FramingTest, RequestIdsCountOnAcrossCallsAndReconnects)
{
    Connect();
    AnswerFromSend();
    VNetCallParams in;
    VNetCallParams out;
    // A fresh framing numbers its first request 0, which is answered with 1000.
    ASSERT_EQ(framing->Call(16, in, &out), 0);
    EXPECT_EQ(LastWrittenRequestId(), 0u);
    EXPECT_EQ(out.GetInt(0, -1), 1000);
    ASSERT_EQ(framing->Call(7, in, &out), 0);
    EXPECT_EQ(LastWrittenRequestId(), 1u);
    EXPECT_EQ(out.GetInt(0, -1), 1001);

    // The numbering goes on across connections: the third call is request 2 and gets 1002.
    Reconnect();
    AnswerFromSend();
    ASSERT_EQ(framing->Call(16, in, &out), 0);
    EXPECT_EQ(LastWrittenRequestId(), 2u);
    EXPECT_EQ(out.GetInt(0, -1), 1002);
}

TEST_F(FramingTest, RequestIdsWrapAt32Bits)
{
    Connect();
    AnswerFromSend();
    // The next request uses 0xFFFFFFFF, and the one after that wraps to 0.
    framing->SetNextRequestId(0xFFFFFFFF);
    VNetCallParams in;
    ASSERT_EQ(framing->Call(16, in, nullptr), 0);
    EXPECT_EQ(LastWrittenRequestId(), 0xFFFFFFFFu);
    ASSERT_EQ(framing->Call(16, in, nullptr), 0);
    EXPECT_EQ(LastWrittenRequestId(), 0u);
}

TEST_F(FramingTest, ARequestCarriesItsHeaderAndParameters)
{
    Connect();
    AnswerFromSend();
    VNetCallParams in;
    // The first parameter byte is 0xEF; once the written frame is unstuffed it must read back
    // unchanged.
    in.SetParam(0, "\xEF\x00\x00\x00", 4);
    ASSERT_EQ(framing->Call(16, in, nullptr), 0);
    MessageHeader header = {};
    VNetCallParams sent;
    ASSERT_TRUE(ReadFrame(connection->Written().back(), header, sent));
    EXPECT_EQ(header.reserved, 0u);
    EXPECT_EQ(header.kind, uint32_t(KindRequest));
    EXPECT_EQ(header.callId, 16u);
    EXPECT_EQ(sent.GetInt(0, -1), 0xEF);
}

// Each value sets up one way a Call can end; CallResult applies it before calling.
enum CallSetup
{
    NoConnection,
    NotConnected,
    SendNeverCompletes,
    SendGivenUp,
    TextMode,
    NoReply,
    ReplyInsideSend,
};

struct CallCase
{
    const char* name;
    CallSetup setup;
    int result;
    bool written;
};

class CallResult : public FramingTest, public ::testing::WithParamInterface<CallCase>
{
};

TEST_P(CallResult, ReportsHowTheCallEnded)
{
    const CallCase& c = GetParam();
    // Short waits keep every case well under the 5 s bound checked below.
    framing->m_dwSendTimeout = 50;
    framing->m_dwCallTimeout = 100;
    switch (c.setup) {
    case NoConnection:
        break;
    case NotConnected:
        Attach();
        break;
    case SendNeverCompletes:
        Connect();
        connection->SetSendMode(VTestConnection::SendHold);
        break;
    case SendGivenUp:
        Connect();
        connection->SetSendMode(VTestConnection::SendGiveUp);
        break;
    case TextMode:
        Connect();
        framing->SetMode(FramingText);
        break;
    case NoReply:
        Connect();
        break;
    case ReplyInsideSend:
        Connect();
        AnswerFromSend();
        break;
    }
    VNetCallParams in;
    VNetCallParams out;
    // Parameter 1 is set before the call and every case expects it kept, so Call never clears the
    // out-list. Parameter 0 is filled only by a reply.
    out.SetParam(1, "keep", 4);

    DWORD start = GetTickCount();
    EXPECT_EQ(framing->Call(16, in, &out), c.result);
    EXPECT_LT(GetTickCount() - start, 5000u);

    EXPECT_EQ(connection->Written().size(), c.written ? 1u : 0u);
    // A fresh framing's first request is 0, so its entry must be gone however the call ended; a
    // leftover entry would catch a later reply.
    EXPECT_EQ(framing->FindPendingCall(0), nullptr) << "a finished call stays registered";
    EXPECT_EQ(out.GetStringA(1), "keep");
    EXPECT_EQ(out.GetInt(0, -1), c.result == 0 ? 1000 : -1) << "only a reply fills the out-list";
}

INSTANTIATE_TEST_SUITE_P(Cases, CallResult,
                         ::testing::Values(CallCase{"no connection", NoConnection, -1, false},
                                           CallCase{"not connected", NotConnected, 2, false},
                                           CallCase{"send never completes", SendNeverCompletes, 1, false},
                                           CallCase{"send given up", SendGivenUp, 1, false},
                                           CallCase{"mode cannot send", TextMode, -1, false},
                                           CallCase{"no reply in time", NoReply, -1, true},
                                           CallCase{"reply from inside Send", ReplyInsideSend, 0, true}),
                         CaseName<CallCase>);

struct DisconnectCase
{
    const char* name;
    VTestConnection::SendMode sendMode;
    int result;
};

class DisconnectDuringCall : public FramingTest, public ::testing::WithParamInterface<DisconnectCase>
{
};

TEST_P(DisconnectDuringCall, WakesTheCallAtOnceWithAFailure)
{
    Connect();
    // The long reply wait means only the close can end the call within the 1000 ms checked below.
    framing->m_dwCallTimeout = 20000;
    connection->SetSendMode(GetParam().sendMode);
    std::thread closer;
    // The closer thread waits 50 ms and then closes the connection; it is joined after Call
    // returns.
    auto closeSoon = [this, &closer] {
        closer = std::thread([this] {
            Sleep(50);
            connection->Close();
        });
    };
    // With SendHold the close starts before Call and hits while Call waits for the write.
    // Otherwise it starts from OnSend, after the write, and hits while Call waits for the reply.
    if (GetParam().sendMode == VTestConnection::SendHold)
        closeSoon();
    else
        connection->SetOnSend([&closeSoon](const Bytes&) { closeSoon(); });
    VNetCallParams in;
    VNetCallParams out;
    out.SetParam(0, "keep", 4);

    DWORD start = GetTickCount();
    EXPECT_EQ(framing->Call(16, in, &out), GetParam().result);
    EXPECT_LT(GetTickCount() - start, 1000u) << "woken at once, not by a time-out";
    closer.join();
    // A disconnect adds nothing to the out-list, which still holds exactly its one parameter.
    EXPECT_EQ(out.GetCount(), 1u);
    EXPECT_EQ(out.GetStringA(0), "keep");
    // After the close the framing no longer holds the connection.
    EXPECT_EQ(framing->GetConnection(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, DisconnectDuringCall,
    ::testing::Values(DisconnectCase{"waiting for the write", VTestConnection::SendHold, 1},
                      DisconnectCase{"waiting for the reply", VTestConnection::SendWrite, 2}),
    CaseName<DisconnectCase>);

TEST_F(FramingTest, ALateReplyIsDroppedAndTheNextCallGetsItsOwn)
{
    Connect();
    framing->m_dwCallTimeout = 100;
    VNetCallParams in;
    VNetCallParams out;
    // The first call, request 0, times out, and its reply then arrives late.
    ASSERT_EQ(framing->Call(16, in, &out), -1);
    connection->Deliver(Frame(0, KindReply, 0, 16, {IntParam(111)}));
    EXPECT_EQ(out.GetCount(), 0u) << "nobody waits for the late reply";

    // The late reply comes again while the next call waits: it must not wake that call.
    connection->SetOnSend(
        [this](const Bytes&) { connection->Deliver(Frame(0, KindReply, 0, 16, {IntParam(111)})); });
    EXPECT_EQ(framing->Call(16, in, &out), -1);
    EXPECT_EQ(out.GetCount(), 0u);

    // The third call is request 2: the reply for request 1 is dropped, and the one for request 2
    // gives 222.
    connection->SetOnSend([this](const Bytes&) {
        connection->Deliver(Frame(0, KindReply, 1, 16, {IntParam(111)}));
        connection->Deliver(Frame(0, KindReply, 2, 16, {IntParam(222)}));
    });
    EXPECT_EQ(framing->Call(16, in, &out), 0);
    EXPECT_EQ(out.GetInt(0, -1), 222);
}

TEST_F(FramingTest, APeersRequestIsAnsweredWithItsOwnHeader)
{
    Connect();
    const Bytes request = {0xEF, 0x4D, 0, 0, 0, 0x02, 0, 0, 0, 0x09, 0, 0, 0, 0x05, 0, 0, 0, 0xE5, 0xEE};
    connection->Deliver(request);

    ASSERT_EQ(framing->requests, std::vector<DWORD>{5});
    // The written reply is compared byte for byte, so it must keep the request's reserved,
    // requestId and callId fields and change only its kind.
    const Bytes reply = {0xEF, 0x4D, 0, 0, 0, 0x03, 0, 0, 0, 0x09, 0, 0, 0, 0x05, 0, 0, 0, 0xE6, 0xEE};
    ASSERT_EQ(connection->Written().size(), 1u);
    EXPECT_EQ(connection->Written()[0], reply);
}

TEST_F(FramingTest, WhatOnRequestLeavesIsSentBackWithoutWaiting)
{
    Connect();
    // With writes held, the reply stays queued, yet Deliver must still return at once.
    connection->SetSendMode(VTestConnection::SendHold);
    framing->answer = [](VNetCallParams& in, VNetCallParams& out) {
        // The handler doubles the integer parameter: 21 is answered with 42.
        out.SetParam(0, IntParam(2 * in.GetInt(0, 0)).data(), 4);
    };

    DWORD start = GetTickCount();
    connection->Deliver(Frame(0, KindRequest, 4, 9, {IntParam(21)}));
    EXPECT_LT(GetTickCount() - start, 1000u) << "the receiver thread must not wait for the write";

    // PopOutgoing hands over the queued reply message, which the test then releases.
    VNetMessageOut* queued = connection->PopOutgoing();
    ASSERT_NE(queued, nullptr);
    MessageHeader header = {};
    VNetCallParams out;
    ASSERT_TRUE(ReadFrame(Bytes(queued->m_pData, queued->m_pData + queued->m_nLength), header, out));
    Release(queued);
    EXPECT_EQ(header.kind, uint32_t(KindReply));
    EXPECT_EQ(header.requestId, 4u);
    EXPECT_EQ(out.GetInt(0, -1), 42);
}

struct DispatchCase
{
    const char* name;
    int mode;
    uint32_t kind;
    size_t oneWay;
    size_t requests;
    size_t written;
};

class Dispatch : public FramingTest, public ::testing::WithParamInterface<DispatchCase>
{
};

TEST_P(Dispatch, ByKindInTheMessageModes)
{
    const DispatchCase& c = GetParam();
    Connect();
    framing->SetMode(c.mode);
    Bytes frame = Frame(0, c.kind, 3, 1001, {IntParam(5)});
    // In the Length24 cases the same header and parameter are encoded again in that mode.
    if (c.mode != FramingStuffed) {
        // A Length24 frame of the same payload: the prefix holds the total length.
        MessageHeader header = HeaderOf(frame);
        VNetCallParams params;
        params.SetParam(0, IntParam(5).data(), 4);
        VWireFrame length24;
        ASSERT_TRUE(length24.Encode(header, params, FramingLength24));
        frame.assign(length24.Data(), length24.Data() + length24.Length());
    }
    connection->Deliver(frame);

    EXPECT_EQ(framing->oneWay.size(), c.oneWay);
    if (c.oneWay) {
        EXPECT_EQ(framing->oneWay[0].callId, 1001u);
        EXPECT_EQ(framing->oneWay[0].value, 5);
    }
    EXPECT_EQ(framing->requests.size(), c.requests);
    EXPECT_EQ(connection->Written().size(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Dispatch,
    ::testing::Values(DispatchCase{"one-way", FramingStuffed, KindCall, 1, 0, 0},
                      DispatchCase{"request", FramingStuffed, KindRequest, 0, 1, 1},
                      DispatchCase{"unasked reply", FramingStuffed, KindReply, 0, 0, 0},
                      DispatchCase{"unknown kind", FramingStuffed, 9, 0, 0, 0},
                      DispatchCase{"Length24 one-way", FramingLength24, KindCall, 1, 0, 0},
                      DispatchCase{"Length24 request", FramingLength24, KindRequest, 0, 1, 1}),
    CaseName<DispatchCase>);

TEST_F(FramingTest, ALength24RequestIsAnsweredInLength24)
{
    Connect();
    framing->SetMode(FramingLength24);
    // The reply goes out in the mode the request came in, whatever the handler sets.
    framing->answer = [this](VNetCallParams&, VNetCallParams&) { framing->SetMode(FramingStuffed); };
    MessageHeader header = {0, KindRequest, 1, 2};
    VNetCallParams none;
    VWireFrame request;
    ASSERT_TRUE(request.Encode(header, none, FramingLength24));
    connection->Deliver(request.Data(), request.Length());

    // A Length24 reply to request 1, call 2, with no parameters.
    const Bytes reply = {0x00, 0x00, 0x00, 0x14, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_EQ(connection->Written().size(), 1u);
    EXPECT_EQ(connection->Written()[0], reply);
}

TEST_F(FramingTest, OtherModesDoNotDispatchTheirUnits)
{
    // Units delivered whole, prefix or tag included, whose bytes read as a one-way message.
    const Bytes message = {0x01, 0, 0, 0, 0, 0, 0, 0, 0xE9, 0x03, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    struct Case
    {
        int mode;
        Bytes head;
    };
    // Each unit already decodes as a one-way call, so a reader that passed the whole unit on would
    // record it. The framing in that mode must not.
    for (const Case& c : {Case{FramingLength16, {0, 0, 0, 24}}, Case{FramingBer, {0x30, 22, 0, 0}}}) {
        Bytes unit = c.head;
        unit.insert(unit.end(), message.begin(), message.end());
        MessageHeader header = {};
        VNetCallParams params;
        ASSERT_TRUE(DecodePayload(unit.data(), unit.size(), header, params));
        ASSERT_EQ(header.kind, uint32_t(KindCall));

        Connect();
        framing->SetMode(c.mode);
        connection->Deliver(unit);
        EXPECT_TRUE(framing->oneWay.empty()) << c.mode;
        // Closed so the next case can connect the same connection object again.
        connection->Close();
    }
}

TEST_F(FramingTest, AChecksumErrorIsReportedAndTheNextFrameStillArrives)
{
    Connect();
    Bytes damaged = Frame(0, KindCall, 0, 1001, {IntParam(1)});
    // Flipping one bit inside the frame breaks its checksum. One error is reported, and the next
    // frame is still dispatched, so the reader finds the next frame after a bad one.
    damaged[6] ^= 0x01;
    connection->Deliver(damaged);
    connection->Deliver(Frame(0, KindCall, 0, 1002, {IntParam(2)}));
    EXPECT_EQ(framing->checksumErrors, 1);
    ASSERT_EQ(framing->oneWay.size(), 1u);
    EXPECT_EQ(framing->oneWay[0].callId, 1002u);
}

TEST_F(FramingTest, ANewConnectionStartsWithAnEmptyReceiveBuffer)
{
    Connect();
    // The serial counts connections; Reconnect must raise it by exactly one.
    LONG firstSerial = framing->GetSerial();
    Bytes frame = Frame(0, KindCall, 0, 1001, {IntParam(1)});
    // Half a frame is left buffered. After the reconnect the buffer must be empty, so those bytes
    // cannot join the new connection's first frame, which the clean Call with no checksum error
    // confirms.
    connection->Deliver(frame.data(), int(frame.size() / 2));
    EXPECT_GT(framing->ReceiveBuffered(), 0u);

    Reconnect();
    EXPECT_EQ(framing->GetSerial(), firstSerial + 1);
    EXPECT_EQ(framing->ReceiveBuffered(), 0u);
    AnswerFromSend();
    VNetCallParams in;
    VNetCallParams out;
    EXPECT_EQ(framing->Call(16, in, &out), 0);
    EXPECT_EQ(framing->checksumErrors, 0);
}

TEST_F(FramingTest, ANewConnectionStartsWithAnEmptyTextLine)
{
    Connect();
    framing->SetMode(FramingText);
    // "ab" has no line end yet; after the reconnect only "c" is reported.
    connection->Deliver("ab", 2);
    Reconnect();
    connection->Deliver("c\n", 2);
    EXPECT_EQ(framing->lines, std::vector<std::string>{"c"});
}

// A stuffed frame around any payload, well-formed or not.
Bytes StuffedFrame(const Bytes& payload)
{
    Bytes body = payload;
    // The checksum is appended before stuffing, so it is escaped as well whenever it matches a
    // reserved byte.
    body.push_back(FrameChecksum(payload.data(), payload.size()));
    Bytes frame = {kFrameStart};
    for (BYTE byte : body) {
        if (byte == kFrameEscape || byte == kFrameEnd || byte == kFrameStart) {
            frame.push_back(kFrameEscape);
            // An escape byte is escaped by itself; a start or end byte is replaced by the escape
            // followed by the byte less 3. ReadFrame undoes this.
            byte = byte == kFrameEscape ? kFrameEscape : BYTE(byte - 3);
        }
        frame.push_back(byte);
    }
    frame.push_back(kFrameEnd);
    return frame;
}

TEST_F(FramingTest, APayloadThatCannotBeDecodedWholeIsDropped)
{
    Connect();
    const Bytes call = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE9, 0x03, 0, 0};
    const Bytes request = {0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    // An entry of 4 bytes holding 7, then one whose 8 data bytes run past the end.
    const Bytes entries = {4, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 1, 0};
    // Appends the first count bytes of the entries to a copy of a header.
    auto withEntries = [&entries](Bytes header, size_t count) {
        header.insert(header.end(), entries.begin(), entries.begin() + count);
        return header;
    };
    // Each payload either lacks the last header byte or carries the overrunning second entry. All
    // four must be dropped with no checksum error, no dispatch and no reply written.
    for (const Bytes& payload :
         {Bytes(call.begin(), call.end() - 1), withEntries(call, entries.size()),
          Bytes(request.begin(), request.end() - 1), withEntries(request, entries.size())})
        connection->Deliver(StuffedFrame(payload));
    EXPECT_EQ(framing->checksumErrors, 0);
    EXPECT_TRUE(framing->oneWay.empty());
    EXPECT_TRUE(framing->requests.empty());
    EXPECT_TRUE(connection->Written().empty());

    // Only the first entry's 8 bytes are added, so the message is whole and is dispatched with 7.
    connection->Deliver(StuffedFrame(withEntries(call, 8)));
    ASSERT_EQ(framing->oneWay.size(), 1u) << "the same message whole is dispatched";
    EXPECT_EQ(framing->oneWay[0].value, 7);
}

TEST_F(FramingTest, TextLinesGoToOnTextLine)
{
    Connect();
    framing->SetMode(FramingText);
    // "\r\n" ends the line "ab" and the "\r" is not kept; "cd" still waits for its line end.
    connection->Deliver("ab\r\ncd", 6);
    EXPECT_EQ(framing->lines, std::vector<std::string>{"ab"});
}

enum SendSetup
{
    SendNoConnection,
    SendRefused,
    SendWritten,
    SendHeld,
    SendAbandoned,
};

struct SendCase
{
    const char* name;
    SendSetup setup;
    bool wait;
    int result;
};

class SendRawResult : public FramingTest, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(SendRawResult, TellsWhatBecameOfTheBytes)
{
    const SendCase& c = GetParam();
    // The short send wait makes the held cases end quickly.
    framing->m_dwSendTimeout = 50;
    if (c.setup != SendNoConnection)
        Attach();
    if (c.setup != SendNoConnection && c.setup != SendRefused)
        connection->Connected();
    if (c.setup == SendHeld)
        connection->SetSendMode(VTestConnection::SendHold);
    if (c.setup == SendAbandoned)
        connection->SetSendMode(VTestConnection::SendGiveUp);

    EXPECT_EQ(framing->SendRaw(reinterpret_cast<const BYTE*>("abc"), 3, c.wait), c.result);
    // Only the written case checks the bytes: exactly one write of "abc".
    if (c.setup == SendWritten) {
        EXPECT_EQ(connection->Written(), std::vector<Bytes>{Bytes({'a', 'b', 'c'})});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SendRawResult,
                         ::testing::Values(SendCase{"no connection", SendNoConnection, true, -1},
                                           SendCase{"refused, waiting", SendRefused, true, 2},
                                           SendCase{"refused", SendRefused, false, 2},
                                           SendCase{"written, waiting", SendWritten, true, 0},
                                           SendCase{"written", SendWritten, false, 0},
                                           SendCase{"never written, waiting", SendHeld, true, 1},
                                           SendCase{"queued", SendHeld, false, 0},
                                           SendCase{"given up, waiting", SendAbandoned, true, 1},
                                           SendCase{"given up at once", SendAbandoned, false, 1}),
                         CaseName<SendCase>);

struct ModeCase
{
    int from;
    int value;
    int mode;
    bool receiveBufferKept;
};

class SetModeTable : public FramingTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(SetModeTable, SetsKnownModesAndEmptiesTheirBuffer)
{
    const ModeCase& c = GetParam();
    Connect();
    framing->SetMode(c.from);
    // Half a Length24 frame: every binary reader keeps it waiting.
    connection->Deliver(Bytes{0x00, 0x00, 0x00, 0x30, 0x01});
    ASSERT_GT(framing->ReceiveBuffered(), 0u);

    framing->SetMode(c.value);
    EXPECT_EQ(framing->GetMode(), c.mode);
    EXPECT_EQ(framing->ReceiveBuffered() > 0, c.receiveBufferKept);
}

INSTANTIATE_TEST_SUITE_P(Values, SetModeTable,
                         ::testing::Values(ModeCase{FramingLength24, FramingStuffed, FramingStuffed, false},
                                           ModeCase{FramingLength24, FramingText, FramingText, true},
                                           ModeCase{FramingLength24, FramingRawText, FramingRawText, true},
                                           ModeCase{FramingLength24, 3, FramingLength24, true},
                                           ModeCase{FramingLength24, FramingBer, FramingBer, false},
                                           ModeCase{FramingLength24, FramingLength16, FramingLength16, false},
                                           ModeCase{FramingLength16, FramingLength24, FramingLength24, false},
                                           ModeCase{FramingLength24, FramingAuto, FramingAuto, false},
                                           ModeCase{FramingLength24, -1, FramingLength24, true},
                                           ModeCase{FramingLength24, 8, FramingLength24, true}));

struct TextLineCase
{
    int value;
    const char* line;
};

class SetModeTextLine : public FramingTest, public ::testing::WithParamInterface<TextLineCase>
{
};

TEST_P(SetModeTextLine, OnlyTheTextModesEmptyTheUnfinishedLine)
{
    Connect();
    framing->SetMode(FramingText);
    connection->Deliver("ab", 2);
    // Setting FramingText again empties the unfinished line, while the unknown value 3 keeps it,
    // so the line then reads "abc".
    framing->SetMode(GetParam().value);
    connection->Deliver("c\n", 2);
    EXPECT_EQ(framing->lines, std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(Values, SetModeTextLine,
                         ::testing::Values(TextLineCase{FramingText, "c"}, TextLineCase{3, "abc"}));

// A connection that cuts frames itself and is told the framing mode.
class SelfFramingConnection : public VTestConnection, public VNetConFramingMode
{
public:
    // Records every value the framing passes on.
    void SetFramingMode(int mode) override { modes.push_back(mode); }
    std::vector<int> modes;
};

TEST_F(FramingTest, AConnectionThatFramesItselfIsToldEveryValue)
{
    // The fixture's own connection is released unused, and the new one takes its place, so
    // TearDown releases the new one.
    Release(connection);
    SelfFramingConnection* self = new SelfFramingConnection;
    connection = self;
    Connect();
    // Every value is passed on, including 3, which the framing itself does not accept.
    for (int mode : {int(FramingLength24), 3, int(FramingText)})
        framing->SetMode(mode);
    EXPECT_EQ(self->modes, (std::vector<int>{FramingLength24, 3, FramingText}));
}

struct AutoCase
{
    const char* name;
    Bytes firstChunk;
    int mode;
};

class FramingAutoChoice : public FramingTest, public ::testing::WithParamInterface<AutoCase>
{
};

TEST_P(FramingAutoChoice, TheFirstByteDecidesForGood)
{
    // Auto is set before the connection, so the first chunk decides the mode: a 0xEF gives
    // Stuffed, any other first byte gives Length24, and an empty chunk decides nothing.
    framing->SetMode(FramingAuto);
    Connect();
    connection->Deliver(GetParam().firstChunk);
    EXPECT_EQ(framing->GetMode(), GetParam().mode);

    Reconnect();
    connection->Deliver(Bytes{0xEF});
    // The choice outlasts the connection: a 0xEF on the next connection leaves an earlier Length24
    // in place, and only a framing still undecided then picks Stuffed.
    EXPECT_EQ(framing->GetMode(), GetParam().mode == FramingAuto ? FramingStuffed : GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Chunks, FramingAutoChoice,
                         ::testing::Values(AutoCase{"start byte", {0xEF, 0x00}, FramingStuffed},
                                           AutoCase{
                                               "length prefix", {0x00, 0x00, 0x00, 0x14}, FramingLength24},
                                           AutoCase{"any other byte", {0x41}, FramingLength24},
                                           AutoCase{"empty chunk", {}, FramingAuto}),
                         CaseName<AutoCase>);

TEST_F(FramingTest, AutoDecidesWithTheFirstChunkAndReadsItInTheChosenMode)
{
    framing->SetMode(FramingAuto);
    Connect();
    // The deciding chunk is itself read in the chosen mode, so its one-way call is dispatched.
    connection->Deliver(Frame(0, KindCall, 0, 1001, {IntParam(7)}));
    ASSERT_EQ(framing->oneWay.size(), 1u);
    EXPECT_EQ(framing->oneWay[0].value, 7);
}

TEST_F(FramingTest, AutoSetAfterDataWaitsForTheNextConnection)
{
    const Bytes frame = Frame(0, KindCall, 0, 1001, {IntParam(7)});
    Connect();
    // Data has come on this connection, so Auto set after it waits for the next connection; until
    // then everything delivered is dropped.
    connection->Deliver(Bytes{0x41});
    framing->SetMode(FramingAuto);
    connection->Deliver(frame);
    EXPECT_EQ(framing->GetMode(), FramingAuto) << "data came on this connection already";
    EXPECT_TRUE(framing->oneWay.empty()) << "an undecided framing drops what it gets";

    Reconnect();
    connection->Deliver(frame);
    EXPECT_EQ(framing->GetMode(), FramingStuffed);
    EXPECT_EQ(framing->oneWay.size(), 1u);
}

// Rewrites bytes both ways and records its end.
class TestFilter : public VNetFrameFilter
{
public:
    explicit TestFilter(bool* stopped) : m_pStopped(stopped) {}

    int FilterSend(const BYTE*& data, int& length) override
    {
        if (refuse)
            return -1;
        // The rewritten bytes live in m_sent, since data is left pointing there after the call
        // returns.
        m_sent.assign(data, data + length);
        m_sent.insert(m_sent.begin(), '<');
        data = m_sent.data();
        length = int(m_sent.size());
        return 0;
    }
    void FilterReceive(const BYTE*& data, int& length) override
    {
        // Swallows a leading '#' chunk whole (a handshake record, say).
        if (length > 0 && data[0] == '#')
            length = 0;
    }
    void Stop() override { *m_pStopped = true; }

    bool refuse = false;

private:
    bool* m_pStopped;
    Bytes m_sent;
};

TEST_F(FramingTest, AnInstalledFilterRewritesSendsAndReceives)
{
    bool stopped = false;
    TestFilter* filter = new TestFilter(&stopped);
    framing->SetFilter(filter);
    Connect();

    EXPECT_EQ(framing->SendRaw(reinterpret_cast<const BYTE*>("ab"), 2, true), 0);
    EXPECT_EQ(connection->Written(), std::vector<Bytes>{Bytes({'<', 'a', 'b'})});
    filter->refuse = true;
    // A refusing filter gives -1, and nothing more is written.
    EXPECT_EQ(framing->SendRaw(reinterpret_cast<const BYTE*>("ab"), 2, true), -1);
    EXPECT_EQ(connection->Written().size(), 1u);

    framing->SetMode(FramingText);
    // The filter swallows the "#x\n" chunk, so only "y" becomes a line.
    connection->Deliver("#x\n", 3);
    connection->Deliver("y\n", 2);
    EXPECT_EQ(framing->lines, std::vector<std::string>{"y"});

    connection->Close();
    EXPECT_TRUE(stopped) << "the connection's end stops the filter";
}

// Hands the readers, as a TLS session does, the received bytes from a buffer of its own.
// The buffer lives with the test; when the filter goes, it is overwritten as freed memory
// would be, with bytes no reader takes for a frame.
class BufferingFilter : public VNetFrameFilter
{
public:
    explicit BufferingFilter(Bytes& buffer) : m_buffer(buffer) {}
    // Overwrites the borrowed buffer on destruction, so a frame later read from it would not
    // decode.
    ~BufferingFilter() override { std::fill(m_buffer.begin(), m_buffer.end(), BYTE(0xA5)); }

    int FilterSend(const BYTE*&, int&) override { return 0; }
    void FilterReceive(const BYTE*& data, int& length) override
    {
        m_buffer.assign(data, data + length);
        data = m_buffer.data();
        length = int(m_buffer.size());
    }
    void Stop() override {}

private:
    Bytes& m_buffer;
};

// Frames that lie whole in a chunk are read where the filter put them; a handler that drops
// the filter (StopTLS, or another thread's SetFilter) must not free those bytes under the
// frames still to be read.
TEST_F(FramingTest, AFilterDroppedByAHandlerKeepsItsBytesUntilTheChunkIsRead)
{
    Bytes buffer;
    framing->SetFilter(new BufferingFilter(buffer));
    // Removing the filter inside the first frame's dispatch destroys it while the second frame
    // still lies in its buffer.
    framing->onCall = [&](DWORD callId) {
        if (callId == 1001)
            framing->SetFilter(nullptr);
    };
    Connect();
    Bytes chunk = Frame(0, KindCall, 0, 1001, {IntParam(1)});
    Bytes second = Frame(0, KindCall, 0, 1002, {IntParam(2)});
    chunk.insert(chunk.end(), second.begin(), second.end());
    connection->Deliver(chunk);

    ASSERT_EQ(framing->oneWay.size(), 2u) << "the second frame is read from the filter's bytes";
    EXPECT_EQ(framing->oneWay[1].callId, 1002u);
    EXPECT_EQ(framing->oneWay[1].value, 2);
    // The destructor has run by the time Deliver returns, after both frames were read.
    EXPECT_EQ(buffer, Bytes(chunk.size(), 0xA5)) << "the filter is gone once the chunk is read";
    EXPECT_EQ(framing->checksumErrors, 0);
}

// One thread calls while another delivers replies, stale replies and one-way messages in
// random pieces. Every call must get its own reply, and none may be lost.
TEST_F(FramingTest, CallsAndDeliveriesOnTwoThreads)
{
    Connect();
    framing->m_dwCallTimeout = 5000;

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<MessageHeader> queue;
    bool done = false;
    // Runs inside the framing's write and queues each request's header for the replier thread.
    connection->SetOnSend([&](const Bytes& request) {
        MessageHeader header = HeaderOf(request);
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(header);
        ready.notify_one();
    });

    int oneWaySent = 0;
    std::thread replier([&] {
        // A fixed seed, so a failing run repeats the same sequence.
        std::mt19937 random(12345);
        for (;;) {
            MessageHeader request;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return done || !queue.empty(); });
                if (queue.empty())
                    return;
                request = queue.front();
                queue.pop_front();
            }
            Bytes stream;
            // About a third of replies are preceded by a numbered one-way message, and about a
            // quarter by a stale reply to the previous requestId that carries 0xBAD.
            if (random() % 3 == 0) {
                Bytes oneWay = Frame(0, KindCall, 0, 1005, {IntParam(oneWaySent++)});
                stream.insert(stream.end(), oneWay.begin(), oneWay.end());
            }
            if (random() % 4 == 0) {
                // For request 0, requestId - 1 wraps to 0xFFFFFFFF, which no waiting call uses.
                Bytes stale = Frame(0, KindReply, request.requestId - 1, request.callId, {IntParam(0xBAD)});
                stream.insert(stream.end(), stale.begin(), stale.end());
            }
            Bytes reply =
                Frame(0, KindReply, request.requestId, request.callId, {IntParam(request.requestId * 7)});
            stream.insert(stream.end(), reply.begin(), reply.end());
            for (size_t at = 0; at < stream.size();) {
                // Pieces of 1 to 12 bytes, so frames are split at random points.
                size_t piece = std::min<size_t>(stream.size() - at, 1 + random() % 12);
                connection->Deliver(stream.data() + at, int(piece));
                at += piece;
            }
        }
    });

    const int calls = 2000;
    int failures = 0;
    // The loop stops after five failures, so a broken framing does not add up 2000 failures and
    // their time-outs.
    for (int i = 0; i < calls && failures < 5; ++i) {
        VNetCallParams in;
        VNetCallParams out;
        int result = framing->Call(16, in, &out);
        // A fresh framing numbers the calls from 0, so call i is request i and its reply must hold
        // i * 7.
        if (result != 0 || out.GetInt(0, -1) != i * 7) {
            ADD_FAILURE() << "call " << i << ": result " << result << ", reply " << out.GetInt(0, -1);
            ++failures;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // With done set, the replier leaves once the queue is empty.
        done = true;
        ready.notify_one();
    }
    replier.join();

    // oneWaySent is read after the join, so it holds the final count; every one-way message must
    // have arrived, in order.
    ASSERT_EQ(framing->oneWay.size(), size_t(oneWaySent));
    for (int i = 0; i < oneWaySent; ++i)
        EXPECT_EQ(framing->oneWay[i].value, i);
    EXPECT_EQ(framing->checksumErrors, 0);
}

} // namespace
