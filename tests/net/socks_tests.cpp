/*
 * Tests the SOCKS client VNetSocks against scripted loopback proxies, an external proxy process
 * and a test connection. Each scripted case checks the bytes the proxy got and the result Connect
 * returns, which turns the proxy's reply code into a socket error. A failed handshake must leave
 * no framing and no connection behind. Other tests cover a reply split across chunks, the 255-byte
 * limit on a target name, a result that later events must not change, and full calls through the
 * real proxy.
 */
#include "net/socks.h"

#include "net/framing.h"
#include "net/params.h"
#include "tests/support/loopback_net.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/test_connection.h"
#include "tests/support/unix_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Step = ScriptedPeer::Step;

const std::string kGreeting("\x05\x01\x00", 3);
const std::string kMethodOk("\x05\x00", 2);
// Success, bound to 127.0.0.1:7221.
const std::string kReplyOk("\x05\x00\x00\x01\x7f\x00\x00\x01\x1c\x35", 10);

std::string ConnectRequest(const std::string& host, int port)
{
    return std::string("\x05\x01\x00\x03", 4) + char(host.size()) + host + char(port >> 8) +
           char(port & 0xFF);
}

// The success reply with only its second byte changed to code; the cases below pair codes 3 to 6
// with the error Connect must return.
std::string Reply(char code)
{
    std::string reply = kReplyOk;
    reply[1] = code;
    return reply;
}

// Connections through a proxy whose every answer the test scripts.
class SocksHandshake : public LoopbackTest
{
protected:
    int ConnectThrough(ScriptedPeer& proxy, const std::wstring& target, int port)
    {
        m_pNet->m_dwProxyTimeout = 10000;
        return m_pNet->Connect(target.c_str(), port, 0, L"127.0.0.1", proxy.Port(), 1);
    }
};

struct ScriptCase
{
    const char* name;
    std::vector<Step> script;
    // The value Connect must return: 0 on success, or the socket error the case expects.
    int result;
    // What the proxy got: the greeting, with the request when it came that far.
    bool requestSent;
};

class SocksScript : public SocksHandshake, public ::testing::WithParamInterface<ScriptCase>
{
};

TEST_P(SocksScript, ConnectReportsTheProxysAnswer)
{
    const ScriptCase& c = GetParam();
    ScriptedPeer proxy(c.script);
    ASSERT_NE(proxy.Port(), 0);

    // A numeric target still goes as a domain name, with its text.
    EXPECT_EQ(ConnectThrough(proxy, L"127.0.0.2", 7221), c.result);
    // Waiting for the script to finish ensures the proxy has read all it will get before Received
    // is compared.
    ASSERT_TRUE(proxy.WaitForScriptDone(5000));
    const std::string request = ConnectRequest("127.0.0.2", 7221);
    EXPECT_EQ(proxy.Received(), c.requestSent ? kGreeting + request : kGreeting);
    if (c.result == 0) {
        EXPECT_EQ(m_pNotify->Events(), std::vector<std::string>{"attach"}) << "the framing sees no start";
    } else {
        // On failure no framing object may have been made, and the connection must be gone within
        // the wait.
        EXPECT_EQ(m_pNet->FramingsMade(), 0);
        EXPECT_TRUE(m_pNet->WaitForNoConnections(5000));
    }
}

// 16 bytes for this target, as traced in ConnectRequest; the scripts expect exactly that many
// after the 3-byte greeting.
const size_t kRequestSize = ConnectRequest("127.0.0.2", 7221).size();

// Codes 3, 4, 5 and 6 give WSAENETUNREACH, WSAEHOSTUNREACH, WSAECONNREFUSED and WSAETIMEDOUT; a
// method answer other than kMethodOk, or a close before it, is reported as WSAECONNREFUSED with
// only the greeting sent. The one-byte-chunk case needs the client to wait for both bytes of the
// method answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, SocksScript,
    ::testing::Values(ScriptCase{"Succeeds",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Send(kMethodOk),
                                  ScriptedPeer::Expect(kRequestSize), ScriptedPeer::Send(kReplyOk)},
                                 0,
                                 true},
                      ScriptCase{"NoAcceptableMethod",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Send(std::string("\x05\xFF", 2))},
                                 WSAECONNREFUSED,
                                 false},
                      ScriptCase{"MethodReplyOfAnotherVersion",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Send(std::string("\x04\x00", 2))},
                                 WSAECONNREFUSED,
                                 false},
                      ScriptCase{"MethodReplyInOneByteChunks",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Send("\x05"),
                                  ScriptedPeer::Pause(200), ScriptedPeer::Send(std::string(1, '\0')),
                                  ScriptedPeer::Expect(kRequestSize), ScriptedPeer::Send(kReplyOk)},
                                 0,
                                 true},
                      ScriptCase{"NetworkUnreachable",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Send(kMethodOk),
                                  ScriptedPeer::Expect(kRequestSize), ScriptedPeer::Send(Reply(3))},
                                 WSAENETUNREACH,
                                 true},
                      ScriptCase{"HostUnreachable",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Send(kMethodOk),
                                  ScriptedPeer::Expect(kRequestSize), ScriptedPeer::Send(Reply(4))},
                                 WSAEHOSTUNREACH,
                                 true},
                      ScriptCase{"ConnectionRefused",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Send(kMethodOk),
                                  ScriptedPeer::Expect(kRequestSize), ScriptedPeer::Send(Reply(5))},
                                 WSAECONNREFUSED,
                                 true},
                      ScriptCase{"TtlExpired",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Send(kMethodOk),
                                  ScriptedPeer::Expect(kRequestSize), ScriptedPeer::Send(Reply(6))},
                                 WSAETIMEDOUT,
                                 true},
                      ScriptCase{"ClosesAfterTheGreeting",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Close()},
                                 WSAECONNREFUSED,
                                 false},
                      // The proxy's close right behind its answer must not change what Connect reports.
                      ScriptCase{"AnswersAndClosesAtOnce",
                                 {ScriptedPeer::Expect(3), ScriptedPeer::Send(kMethodOk),
                                  ScriptedPeer::Expect(kRequestSize), ScriptedPeer::Send(Reply(3)),
                                  ScriptedPeer::Close()},
                                 WSAENETUNREACH,
                                 true}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST_F(SocksHandshake, TheRestOfTheReplyInALaterChunkReachesTheFraming)
{
    ScriptedPeer proxy({ScriptedPeer::Expect(3), ScriptedPeer::Send(kMethodOk),
                        ScriptedPeer::Expect(kRequestSize), ScriptedPeer::Send(kReplyOk.substr(0, 4)),
                        ScriptedPeer::Pause(200), ScriptedPeer::Send(kReplyOk.substr(4))});
    // The proxy sends the reply's first 4 bytes, pauses, then sends the other 6; Connect still
    // succeeds, and those 6 bytes must arrive at the notify object as data.
    ASSERT_EQ(ConnectThrough(proxy, L"127.0.0.2", 7221), 0);
    ASSERT_TRUE(m_pNotify->WaitForBytes(6, 5000));
    EXPECT_EQ(m_pNotify->Bytes(), kReplyOk.substr(4));
}

TEST_F(SocksHandshake, ANameOf255BytesGoesWhole)
{
    // A name of kMaxTargetName bytes still fits the single length byte, which the last check shows
    // to be 255.
    const std::string name(VNetSocks::kMaxTargetName, 'n');
    const std::string request = ConnectRequest(name, 7221);
    ScriptedPeer proxy({ScriptedPeer::Expect(3), ScriptedPeer::Send(kMethodOk),
                        ScriptedPeer::Expect(request.size()), ScriptedPeer::Send(kReplyOk)});
    ASSERT_EQ(ConnectThrough(proxy, std::wstring(name.begin(), name.end()), 7221), 0);
    EXPECT_EQ(proxy.Received(), kGreeting + request);
    EXPECT_EQ(static_cast<unsigned char>(request[4]), 255u);
}

TEST_F(SocksHandshake, ALongerNameFailsAndNothingIsSent)
{
    ScriptedPeer proxy({ScriptedPeer::Expect(3), ScriptedPeer::Send(kMethodOk)});
    const std::wstring name(VNetSocks::kMaxTargetName + 1, L'n');
    // The over-long name is refused before anything is written, not even the greeting: the proxy
    // accepts the connection but receives no byte within 300, and the connection is torn down.
    EXPECT_EQ(ConnectThrough(proxy, name, 7221), WSAENAMETOOLONG);
    EXPECT_TRUE(proxy.WaitForAccepted(5000));
    EXPECT_FALSE(proxy.WaitForBytes(1, 300));
    EXPECT_TRUE(m_pNet->WaitForNoConnections(5000));
}

// The connection's end after the proxy's answer must not change the result that Connect
// is about to read.
TEST(SocksResult, TheFirstResultStays)
{
    VNetSocks* socks = static_cast<VNetSocks*>(VNetSocks::Create());
    socks->SetTarget(L"127.0.0.2", 7221);
    VTestConnection* connection = new VTestConnection;
    AddRef(socks);
    connection->Attach(socks);
    connection->Connected();
    connection->Deliver(kMethodOk.data(), int(kMethodOk.size()));
    const std::string reply = Reply(3);
    connection->Deliver(reply.data(), int(reply.size()));
    // The completion event must already be signalled once the reply is in, before Close, so the
    // result is settled at that point.
    ASSERT_EQ(WaitForSingleObject(socks->GetCompletionEvent(), 0), WAIT_OBJECT_0);
    connection->Close();
    // Close comes after the result is set and must leave the WSAENETUNREACH from reply code 3 in
    // place.
    EXPECT_EQ(socks->GetResult(), WSAENETUNREACH);
    Release(connection);
    Release(socks);
}

// Debian's microsocks as the proxy, in front of the loopback admin peer.
class ThroughMicrosocks : public LoopbackFixture<VNetFraming>
{
protected:
    void SetUp() override
    {
        LoopbackFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The proxy listens on a port that RefusingPort gives, and its err.log is shown if it
        // never starts listening.
        m_nProxyPort = RefusingPort();
        ASSERT_TRUE(m_proxy.Start("microsocks -i 127.0.0.1 -p " + std::to_string(m_nProxyPort)));
        ASSERT_TRUE(WaitForListening(m_nProxyPort, 10000)) << m_proxy.ReadFile("err.log");
        m_pNet->m_dwProxyTimeout = 10000;
    }

    UnixProcess m_proxy;
    int m_nProxyPort = 0;
};

TEST_F(ThroughMicrosocks, ARequestThroughTheProxyIsAnswered)
{
    // The stored reply is six bytes ending in a 0, and GetStringA stops there, so out reads
    // "8.1.2".
    m_peer.SetReply(7, {std::string("8.1.2", 6)});
    ASSERT_EQ(m_pNet->Connect(L"127.0.0.1", m_peer.Port(), 0, L"127.0.0.1", m_nProxyPort, 1), 0);
    VNetCallParams in;
    VNetCallParams out;
    // Call 7 goes through the proxy to the peer, which must record exactly one message carrying
    // that call id.
    EXPECT_EQ(m_pNotify->Call(7, in, &out), 0);
    EXPECT_EQ(out.GetStringA(0), "8.1.2");
    ASSERT_EQ(m_peer.Messages().size(), 1u);
    EXPECT_EQ(m_peer.Messages()[0].callId, 7u);
}

TEST_F(ThroughMicrosocks, ATargetThatRefusesIsReportedAsRefused)
{
    // A connect through the proxy to a refusing target is reported as WSAECONNREFUSED, and the
    // connection must close afterwards.
    EXPECT_EQ(m_pNet->Connect(L"127.0.0.1", RefusingPort(), 0, L"127.0.0.1", m_nProxyPort, 1),
              WSAECONNREFUSED);
    EXPECT_TRUE(m_pNet->WaitForNoConnections(5000));
}

} // namespace
