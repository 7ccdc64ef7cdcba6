/*
 * Checks the peer codec against fixed wire bytes, its stream decoder on split, noisy and damaged
 * input, and the AdminPeer test server through a blocking Winsock client. The golden tests check
 * both directions on the same bytes. The decoder tests feed streams piece by piece and count
 * rejected frames. The AdminPeer tests script replies, stalls, closes and pauses in reading on the
 * server, then check what the client receives and what the server recorded.
 */
#include "tests/support/admin_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each int is cut to a char, so a table can hold byte values above 127.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values)
        out.push_back(static_cast<char>(value));
    return out;
}

PeerMessage Message(uint32_t kind, uint32_t requestId, uint32_t callId, PeerParams params)
{
    PeerMessage message;
    message.kind = kind;
    message.requestId = requestId;
    message.callId = callId;
    message.params = std::move(params);
    return message;
}

struct GoldenFrame
{
    // Becomes the generated test name, so it may hold only letters, digits and underscores.
    const char* name;
    PeerMessage message;
    std::string wire;
};

class PeerCodecGolden : public ::testing::TestWithParam<GoldenFrame>
{
};

TEST_P(PeerCodecGolden, EncodesAndDecodesTheWireBytes)
{
    const GoldenFrame& golden = GetParam();
    // The encoder must produce exactly these bytes, and decoding them must give back every header
    // field and parameter, with no bad frame counted.
    EXPECT_EQ(EncodePeerFrame(golden.message), golden.wire);

    PeerFrameDecoder decoder;
    std::vector<PeerMessage> decoded;
    decoder.Feed(golden.wire.data(), golden.wire.size(), decoded);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].kind, golden.message.kind);
    EXPECT_EQ(decoded[0].requestId, golden.message.requestId);
    EXPECT_EQ(decoded[0].callId, golden.message.callId);
    EXPECT_EQ(decoded[0].params, golden.message.params);
    EXPECT_EQ(decoder.BadFrames(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    WireVectors, PeerCodecGolden,
    ::testing::Values(GoldenFrame{"RequestWithoutParameters", Message(2, 0, 16, {}),
                                  Bytes({0xEF, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x9A,
                                         0xEE})},
                      GoldenFrame{"RequestWithEscapedInteger", Message(2, 1, 16, {PeerInt(239)}),
                                  Bytes({0xEF, 0, 0, 0, 0, 2, 0, 0,    0,    1, 0, 0, 0,    0x10,
                                         0,    0, 0, 4, 0, 0, 0, 0xED, 0xEC, 0, 0, 0, 0x32, 0xEE})},
                      GoldenFrame{"ReplyWithZero", Message(3, 0, 16, {PeerInt(0)}),
                                  Bytes({0xEF, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0,    0,   0x10,
                                         0,    0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0x43, 0xEE})}),
    [](const ::testing::TestParamInfo<GoldenFrame>& info) { return std::string(info.param.name); });

TEST(PeerCodec, CutsFramesFromAnyPieces)
{
    std::string first = EncodePeerFrame(Message(1, 0, 1001, {"a", "", PeerInt(0xEDEEEF)}));
    std::string second = EncodePeerFrame(Message(3, 7, 16, {}));
    // The leading noise must be skipped until a frame starts; feeding one byte at a time puts
    // every boundary in the middle of a frame.
    std::string stream = "noise" + first + second;

    PeerFrameDecoder bytewise;
    std::vector<PeerMessage> decoded;
    for (char byte : stream)
        bytewise.Feed(&byte, 1, decoded);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].params, (PeerParams{"a", "", PeerInt(0xEDEEEF)}));
    EXPECT_EQ(decoded[1].requestId, 7u);
}

TEST(PeerCodec, CountsDamagedFramesAndReadsOn)
{
    std::string damaged = EncodePeerFrame(Message(2, 0, 16, {}));
    // Overwriting a byte inside the first encoded frame damages it.
    damaged[5] = 0x07;
    std::string badEscape = Bytes({0xEF, 0xED, 0x41, 0, 0, 0xEE});
    std::string good = EncodePeerFrame(Message(2, 1, 16, {}));

    PeerFrameDecoder decoder;
    std::vector<PeerMessage> decoded;
    std::string stream = damaged + badEscape + good;
    // Both bad frames are counted and the good one after them still decodes, so the decoder finds
    // its place again after each rejected frame.
    decoder.Feed(stream.data(), stream.size(), decoded);
    EXPECT_EQ(decoder.BadFrames(), 2);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].requestId, 1u);
}

// A plain blocking client, so the peer is checked without the library.
class PeerClient
{
public:
    explicit PeerClient(int port)
    {
        WSADATA data;
        // Each client makes its own WSAStartup, paired with the WSACleanup in the destructor, so
        // several clients can live at once.
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(port));
        m_bConnected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        // A 5 s receive time-out bounds every recv, so the read loops end instead of hanging when
        // the peer neither sends nor closes.
        DWORD timeout = 5000;
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof(timeout));
    }
    ~PeerClient()
    {
        closesocket(m_socket);
        WSACleanup();
    }

    bool Connected() const { return m_bConnected; }
    void Send(const std::string& bytes) { send(m_socket, bytes.data(), static_cast<int>(bytes.size()), 0); }

    // Everything until the peer closes (or the receive time-out).
    std::string ReadToEnd()
    {
        std::string all;
        char buffer[4096];
        int n;
        while ((n = recv(m_socket, buffer, sizeof(buffer), 0)) > 0)
            all.append(buffer, static_cast<size_t>(n));
        return all;
    }

    // The loop stops once count messages are decoded, or when recv returns 0, an error or the
    // time-out, so it may return fewer than count; one recv may also yield more. The decoder is a
    // member, so a frame split across two calls is still completed.
    std::vector<PeerMessage> ReadMessages(size_t count)
    {
        std::vector<PeerMessage> decoded;
        char buffer[4096];
        int n;
        while (decoded.size() < count && (n = recv(m_socket, buffer, sizeof(buffer), 0)) > 0)
            m_decoder.Feed(buffer, static_cast<size_t>(n), decoded);
        return decoded;
    }

private:
    SOCKET m_socket;
    bool m_bConnected;
    PeerFrameDecoder m_decoder;
};

TEST(AdminPeer, AnswersScriptedRequestsAndRecordsWhatItReceives)
{
    AdminPeer peer;
    ASSERT_NE(peer.Port(), 0);
    // Only callId 7 is scripted. The request with callId 99 goes unanswered but is still recorded,
    // which the last check shows: the bytes recorded equal two frames of that size.
    peer.SetReply(7, {"version"});
    PeerClient client(peer.Port());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(peer.WaitForAccepted(1, 5000));

    PeerMessage request = Message(2, 41, 7, {});
    request.reserved = 77;
    client.Send(EncodePeerFrame(Message(2, 40, 99, {})) + EncodePeerFrame(request));
    std::vector<PeerMessage> replies = client.ReadMessages(1);
    ASSERT_EQ(replies.size(), 1u) << "only the scripted request is answered";
    EXPECT_EQ(replies[0].kind, 3u);
    // The reply repeats the request's reserved field and requestId.
    EXPECT_EQ(replies[0].reserved, 77u);
    EXPECT_EQ(replies[0].requestId, 41u);
    EXPECT_EQ(replies[0].params, PeerParams{"version"});

    ASSERT_TRUE(peer.WaitForMessages(2, 5000));
    EXPECT_EQ(peer.Messages()[0].callId, 99u);
    EXPECT_EQ(peer.Bytes().size(), EncodePeerFrame(Message(2, 40, 99, {})).size() * 2);
}

TEST(AdminPeer, HoldsRepliesWhileStalled)
{
    AdminPeer peer;
    peer.SetReply(16, {PeerInt(1)});
    PeerClient client(peer.Port());
    ASSERT_TRUE(peer.WaitForAccepted(1, 5000));
    // While stalled, the peer holds its replies but one-way calls still go out, so the client gets
    // the call first and then both replies in request order.
    peer.SetStalled(true);
    client.Send(EncodePeerFrame(Message(2, 1, 16, {})) + EncodePeerFrame(Message(2, 2, 16, {})));
    ASSERT_TRUE(peer.WaitForMessages(2, 5000));
    EXPECT_TRUE(peer.SendCall(1001, {"first"})) << "one-way messages still go out";
    peer.SetStalled(false);

    std::vector<PeerMessage> received = client.ReadMessages(3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].callId, 1001u);
    EXPECT_EQ(received[1].requestId, 1u);
    EXPECT_EQ(received[2].requestId, 2u);
}

TEST(AdminPeer, ClosesOnCommandAfterWhatItSent)
{
    struct Case
    {
        const char* name;
        bool (*command)(AdminPeer&);
        size_t bytes;
    };
    // It is static so that captureless lambdas, which convert to plain function pointers, can use
    // it.
    static const PeerMessage kCall = Message(1, 0, 1001, {std::string(40, 'x')});
    const Case cases[] = {
        {"close", [](AdminPeer& p) { return p.Close(); }, 0},
        {"after sending", [](AdminPeer& p) { return p.CloseAfterSending(EncodePeerFrame(kCall)); },
         EncodePeerFrame(kCall).size()},
        {"mid-frame", [](AdminPeer& p) { return p.CloseMidFrame(kCall); }, EncodePeerFrame(kCall).size() / 2},
        {"garbage", [](AdminPeer& p) { return p.SendGarbage(300) && p.Close(); }, 300},
    };
    AdminPeer peer;
    int accepted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerClient client(peer.Port());
        // One peer serves every case, and its count of accepted connections rises by one with each
        // new client.
        ASSERT_TRUE(peer.WaitForAccepted(++accepted, 5000)) << "one connection after another";
        ASSERT_TRUE(c.command(peer));
        std::string received = client.ReadToEnd();
        EXPECT_EQ(received.size(), c.bytes);
        // For the frame cases the search starts after the first byte, so a second 0xEF would mean
        // a further frame began. The 300 garbage bytes are searched from 0, so they must not hold
        // 0xEF at all.
        EXPECT_EQ(received.find('\xEF', c.bytes == 300 ? 0 : 1), std::string::npos);
    }
}

TEST(AdminPeer, StopsReadingOnCommand)
{
    AdminPeer peer;
    PeerClient client(peer.Port());
    ASSERT_TRUE(peer.WaitForAccepted(1, 5000));
    peer.SetReading(false);
    client.Send("abc");
    // A fixed pause gives the peer time in which it would have read; the bytes must still be
    // empty.
    Sleep(200);
    EXPECT_TRUE(peer.Bytes().empty());
    peer.SetReading(true);
    ASSERT_TRUE(peer.WaitForBytes(3, 5000));
    EXPECT_EQ(peer.Bytes(), "abc");
}

} // namespace
