/*
 * Runs the TLS filter as a client against openssl s_server and checks a round trip, refusal of a
 * wrong server name, server output split or batched by the relay, the sizes of outgoing records,
 * and the ways StopTLS can end. One UnixProcess serves the whole suite and makes the key and
 * certificate in its folder. Each test starts its own server and a TlsRelay in front of it.
 * Connect reaches the relay and then calls StartTls, which leaves the filter in m_pFilter. The
 * fixture's notify object is a LineFraming, which collects the decrypted lines and lets the test
 * thread wait for them.
 */
#include "net/tls.h"

#include "tests/support/loopback_net.h"
#include "tests/support/tls_relay.h"
#include "tests/support/tls_start.h"
#include "tests/support/unix_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Wine's Schannel as the client of a real TLS server: openssl s_server on 127.0.0.1, which
// sends every line it gets back reversed, with a certificate the test makes, behind a relay
// that can cut or hold what the server sends.

namespace {

const wchar_t kServerName[] = L"tls.orbenta.test";
// The TLS record content-type values; the relay's record lists are filtered by them.
const int kApplicationData = 23;
const int kHandshake = 22;

// Collects the lines the filter hands on.
class LineFraming : public VNetFraming
{
public:
    // Text mode makes the base class hand received data on as lines through OnTextLine.
    LineFraming() { SetMode(FramingText); }
    void OnTextLine(const char* text, int length) override
    {
        {
            // OnTextLine runs on the network side while tests read on theirs, so the list is
            // guarded; waiters are woken after the lock is dropped.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(text, size_t(length));
        }
        m_changed.notify_all();
    }
    bool WaitForLines(size_t count, DWORD timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also covers lines that came before the wait and spurious wakeups; returns
        // false if fewer than count lines arrived within timeout milliseconds.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeout),
                                  [&] { return m_lines.size() >= count; });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so the caller compares it without holding the lock.
        return m_lines;
    }
    int Send(const std::string& text)
    {
        return SendRaw(reinterpret_cast<const BYTE*>(text.data()), int(text.size()), true);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// A LoopbackFixture whose notify object is a LineFraming, with an openssl server and a relay per
// test; the static members hold the suite's certificate folder and whether making the certificate
// worked.
class TlsWithOpenssl : public LoopbackFixture<LineFraming>
{
protected:
    static void SetUpTestSuite()
    {
        // Made once per suite so the RSA key and self-signed certificate are generated only once;
        // the result is kept and asserted in each SetUp, so a failed openssl run fails every test
        // rather than the suite setup.
        s_pFiles = new UnixProcess;
        // Subject and subjectAltName both carry the same name as kServerName, so the client's name
        // check can succeed with the right name.
        s_bCertificate = s_pFiles->Run("cd '" + s_pFiles->Folder() +
                                       "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out "
                                       "cert.pem -days 2 -subj /CN=tls.orbenta.test -addext "
                                       "subjectAltName=DNS:tls.orbenta.test");
    }
    static void TearDownTestSuite()
    {
        delete s_pFiles;
        s_pFiles = nullptr;
    }

    void SetUp() override
    {
        LoopbackFixture::SetUp();
        ASSERT_TRUE(s_bCertificate);
        const std::string files = s_pFiles->Folder() + "/";
        m_nServerPort = RefusingPort();
        // A wrong name in the client's hello ends the handshake: the server learns the
        // name the client was given.
        ASSERT_TRUE(m_server.Start("openssl s_server -accept 127.0.0.1:" + std::to_string(m_nServerPort) +
                                   " -cert " + files + "cert.pem -key " + files + "key.pem -cert2 " + files +
                                   "cert.pem -key2 " + files +
                                   "key.pem -servername tls.orbenta.test -servername_fatal -rev"));
        // Waits up to 10 s for the server's port to listen; on failure the server's err.log is
        // printed with the assertion.
        ASSERT_TRUE(WaitForListening(m_nServerPort, 10000)) << m_server.ReadFile("err.log");
        // Made only once the server listens, and pointed at its port; the client always connects
        // to the relay's own Port instead.
        m_pRelay = new TlsRelay(m_nServerPort);
    }
    void TearDown() override
    {
        // Null when StartTls was never reached; otherwise the reference StartTls handed out is
        // dropped before the base fixture's teardown.
        if (m_pFilter)
            Release(m_pFilter);
        LoopbackFixture::TearDown();
        delete m_pRelay;
        m_server.Stop();
    }

    // The connection through the relay, and TLS on it.
    LONG Connect(const wchar_t* name = kServerName)
    {
        // Returns -1 if the TCP connection to the relay fails; otherwise StartTls's result, 0 for
        // a finished handshake or a security status such as SEC_E_INVALID_TOKEN.
        if (m_pNet->Connect(L"127.0.0.1", m_pRelay->Port(), 0, nullptr, 0, 0) != 0)
            return -1;
        return StartTls(*m_pNotify, name, &m_pFilter);
    }

    static UnixProcess* s_pFiles;
    static bool s_bCertificate;
    UnixProcess m_server;
    int m_nServerPort = 0;
    TlsRelay* m_pRelay = nullptr;
    VNetSSLFraming* m_pFilter = nullptr;
};

UnixProcess* TlsWithOpenssl::s_pFiles = nullptr;
bool TlsWithOpenssl::s_bCertificate = false;

TEST_F(TlsWithOpenssl, ARequestAndItsReplyGoThroughTheFilter)
{
    ASSERT_EQ(Connect(), 0);
    EXPECT_TRUE(m_pFilter->IsEstablished());
    EXPECT_EQ(m_pNotify->Send("olleh\n"), 0);
    ASSERT_TRUE(m_pNotify->WaitForLines(1, 10000));
    EXPECT_EQ(m_pNotify->Lines(), std::vector<std::string>{"hello"});
    // Waits until the client's application-data record has passed the relay, so the search below
    // covers the request's bytes.
    EXPECT_TRUE(m_pRelay->WaitForClientRecords(kApplicationData, 1, 5000));
    EXPECT_EQ(m_pRelay->ClientBytes().find("olleh"), std::string::npos) << "nothing in the clear";
}

TEST_F(TlsWithOpenssl, AWrongServerNameEndsTheHandshake)
{
    // The server's fatal alert on the wrong name comes back from StartTls as SEC_E_INVALID_TOKEN,
    // yet a filter is still handed out, in the failed state.
    EXPECT_EQ(Connect(L"other.orbenta.test"), SEC_E_INVALID_TOKEN);
    ASSERT_NE(m_pFilter, nullptr);
    EXPECT_EQ(m_pFilter->m_nState, TlsFailed);
    // A failed filter refuses to send with -1 rather than passing the text on unencrypted.
    EXPECT_EQ(m_pNotify->Send("olleh\n"), -1) << "nothing goes in the clear instead";
    EXPECT_EQ(m_pRelay->ClientBytes().find("olleh"), std::string::npos);
}

TEST_F(TlsWithOpenssl, HandshakeAndRecordsCutIntoSmallPiecesArriveWhole)
{
    // The relay forwards the server's output in small pieces, so handshake messages and records
    // reach the filter split over many reads that it must join.
    m_pRelay->SetServerPieces(7, 1);
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(m_pNotify->Send("tuc\n"), 0);
    ASSERT_TRUE(m_pNotify->WaitForLines(1, 10000));
    EXPECT_EQ(m_pNotify->Lines(), std::vector<std::string>{"cut"});
}

TEST_F(TlsWithOpenssl, SeveralRecordsInOneChunkAreAllHandedOn)
{
    ASSERT_EQ(Connect(), 0);
    // Held only after the handshake, so the server's answers pile up in the relay and reach the
    // client in one go on release.
    m_pRelay->HoldServer();
    EXPECT_EQ(m_pNotify->Send("ba\ndc\nfe\n"), 0);
    // The server answers each line with its own record, so three held records mean all three
    // answers are waiting.
    ASSERT_TRUE(m_pRelay->WaitForServerRecords(kApplicationData, 3, 10000)) << "a record a line";
    m_pRelay->ReleaseServer();
    ASSERT_TRUE(m_pNotify->WaitForLines(3, 10000));
    EXPECT_EQ(m_pNotify->Lines(), (std::vector<std::string>{"ab", "cd", "ef"}));
}

TEST_F(TlsWithOpenssl, APlaintextOfTwoAndAHalfMessagesGoesAsThreeRecords)
{
    ASSERT_EQ(Connect(), 0);
    // The largest plaintext one record may carry, as the filter's stream sizes report it.
    const DWORD message = m_pFilter->m_sizes.cbMaximumMessage;
    std::string line;
    // The line has message*5/2 - 1 letters and the newline makes message*5/2 bytes: with message
    // 16384 that is 40960 bytes, sent as 16384, 16384 and 8192.
    for (DWORD i = 0; i + 1 < message * 5 / 2; ++i)
        line += char('a' + i % 26);
    ASSERT_EQ(m_pNotify->Send(line + "\n"), 0);
    ASSERT_TRUE(m_pRelay->WaitForClientRecords(kApplicationData, 3, 10000));
    std::vector<TlsRelay::Record> sent;
    for (const TlsRelay::Record& record : m_pRelay->ClientRecords()) {
        if (record.type == kApplicationData)
            sent.push_back(record);
    }
    ASSERT_EQ(sent.size(), 3u);
    // Each record adds the same overhead, so two equal lengths and a difference of message/2 to
    // the third show two full pieces and a half one.
    EXPECT_EQ(sent[0].length, sent[1].length) << "two full pieces first";
    EXPECT_EQ(sent[0].length - sent[2].length, message / 2) << "then the rest";

    // The server turns round what it reads at a time, at most one message.
    ASSERT_TRUE(m_pNotify->WaitForLines(3, 10000));
    std::vector<std::string> expected;
    // Each message-sized slice of the line comes back reversed as its own line: with message 16384
    // and a 40959-letter line, the slices are letters 0 to 16383, 16384 to 32767 and 32768 to
    // 40958.
    for (size_t at = 0; at < line.size(); at += message)
        expected.push_back(
            std::string(line.rbegin() + (line.size() - std::min<size_t>(at + message, line.size())),
                        line.rbegin() + (line.size() - at)));
    EXPECT_EQ(m_pNotify->Lines(), expected);
}

// The close request goes and the server answers it with its own close alert. Wine's
// Schannel cannot read that answer (the dispatch table tests show the filter closing on it),
// so the filter ends closed or, after its wait, failed.
TEST_F(TlsWithOpenssl, StopTlsWithAServerThatAnswersTheCloseRequest)
{
    // The TLS alert record type.
    const int kAlert = 21;
    ASSERT_EQ(Connect(), 0);
    LONG result = m_pFilter->StopTLS();
    EXPECT_TRUE(m_pRelay->WaitForClientRecords(kAlert, 1, 1000)) << "the close request";
    EXPECT_TRUE(m_pRelay->WaitForServerRecords(kAlert, 1, 1000)) << "the server's answer";
    if (result == 0) {
        EXPECT_EQ(m_pFilter->m_nState, TlsClosed);
    } else {
        EXPECT_EQ(result, LONG(WAIT_TIMEOUT));
        EXPECT_EQ(m_pFilter->m_nState, TlsFailed);
    }
}

TEST_F(TlsWithOpenssl, StopTlsWithAServerThatNeverAnswers)
{
    ASSERT_EQ(Connect(), 0);
    // With the server held, the close alert gets no answer, so StopTLS waits out its whole
    // timeout; the tick count must show at least 2900 ms.
    m_pRelay->HoldServer();
    DWORD start = GetTickCount();
    EXPECT_EQ(m_pFilter->StopTLS(), LONG(WAIT_TIMEOUT));
    EXPECT_GE(GetTickCount() - start, 2900u);
    EXPECT_EQ(m_pFilter->m_nState, TlsFailed);
    m_pRelay->ReleaseServer();
}

TEST_F(TlsWithOpenssl, StopTlsDuringTheHandshake)
{
    // Held before connecting, so the handshake stalls after the client's hello and StartTls blocks
    // on its own thread.
    m_pRelay->HoldServer();
    ASSERT_EQ(m_pNet->Connect(L"127.0.0.1", m_pRelay->Port(), 0, nullptr, 0, 0), 0);
    std::atomic<LONG> started{-1};
    std::thread start([&] { started = StartTls(*m_pNotify, kServerName, &m_pFilter); });
    ASSERT_TRUE(m_pRelay->WaitForClientRecords(kHandshake, 1, 10000)) << "the client's hello";
    DWORD begin = GetTickCount();
    // Called from this thread while StartTls is blocked: it returns 0 after at least 900 ms, and
    // the blocked StartTls then fails with SEC_E_INVALID_TOKEN.
    EXPECT_EQ(m_pFilter->StopTLS(), 0);
    EXPECT_GE(GetTickCount() - begin, 900u);
    // Joined before the checks so that StartTls has finished and started holds its result.
    start.join();
    EXPECT_EQ(m_pFilter->m_nState, TlsFailed);
    EXPECT_EQ(started, SEC_E_INVALID_TOKEN);
    m_pRelay->ReleaseServer();
}

} // namespace
