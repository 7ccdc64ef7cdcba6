/*
 * Drives the TLS filter VNetSSLFraming through a fake SSPI dispatch table that replaces
 * g_pSecurityInterface, so the test sets each status the package returns and each byte it
 * produces. The fixture joins a VTestConnection to a LineFraming and puts the filter between them
 * in the handshaking state. Deliver feeds bytes as if the server had sent them, and Written reads
 * back what the filter sent. The fake functions read their settings and write their call log
 * through the global g_package, which SetUp points at the fixture's FakePackage and TearDown
 * clears. A RecordingLogger replaces g_pLogger the same way, so tests can check the exact lines
 * the filter writes.
 */
#include "net/tls.h"

#include "net/logger.h"
#include "tests/support/live_objects.h"
#include "tests/support/test_connection.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Paths that Wine's Schannel cannot be made to take, through a dispatch table of the test's
// own: a security package whose every answer the test decides. Its records are a type byte,
// a big-endian 16-bit length and the bytes as they are; its server handshake message is a
// run of bytes of a set length.

namespace {

using Bytes = std::vector<BYTE>;

// These are the stream sizes that FakeQuery reports and FakeEncrypt requires: a 3-byte header
// holding the type and a big-endian length, a 2-byte trailer, and at most 100 plaintext bytes per
// record.
const ULONG kHeader = 3;
const ULONG kTrailer = 2;
const ULONG kMaxMessage = 100;

struct FakePackage
{
    // Bytes of the server's handshake message; each complete one takes the next status.
    size_t serverMessage = 30;
    // Statuses are handed out front first, one per complete handshake message; once the queue is
    // empty, each complete message gets SEC_E_OK.
    std::vector<SECURITY_STATUS> handshakeStatus;
    // Token returned with each complete handshake message; when empty, no output token is set.
    std::string answerToken = "answer";
    // When set, every InitializeSecurityContextW call reports ISC_RET_EXTENDED_ERROR, and the
    // status cases use it to have a failing handshake's token still sent.
    bool extendedError = false;
    // Any failure here is returned for every attribute query, so the stream sizes are never
    // learnt.
    SECURITY_STATUS queryStatus = SEC_E_OK;
    SECURITY_STATUS encryptStatus = SEC_E_OK;
    SECURITY_STATUS applyStatus = SEC_E_OK;
    // A wrong name fails the handshake, as Windows' Schannel does when it checks the
    // certificate against the name.
    std::wstring certificateName;
    // While set, EncryptMessage waits for it to be cleared.
    HANDLE encryptGate = nullptr;
    // Signalled once EncryptMessage has reached the gate, so a test knows the sender is blocked
    // inside it.
    HANDLE encryptEntered = nullptr;

    // Guards log and targetNames, which the receiver, sender and closer threads can all write;
    // handshakeCalls is not guarded by it.
    std::mutex mutex;
    // Package events in call order; tests compare the whole vector to check which calls happened
    // and in what order.
    std::vector<std::string> log;
    std::vector<std::wstring> targetNames;
    // Counts calls that carry handshake input and a context, including those answered with
    // SEC_E_INCOMPLETE_MESSAGE.
    size_t handshakeCalls = 0;

    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(line);
    }
};

// Set by TlsDispatch::SetUp and cleared in TearDown; the fakes dereference it without a check, so
// they may only run while a fixture is live.
FakePackage* g_package = nullptr;

// Copies the bytes into a LocalAlloc block, the form FakeFree releases with LocalFree through the
// table's FreeContextBuffer.
void* Allocate(const std::string& bytes)
{
    void* memory = LocalAlloc(LMEM_FIXED, bytes.size());
    memcpy(memory, bytes.data(), bytes.size());
    return memory;
}

// Handles both the client handshake and the close request: a null input means the close request,
// answered with the 3-byte token "bye". Otherwise the input is incomplete until its first buffer
// holds serverMessage bytes. A complete message takes the next queued status, can be overridden by
// the name check, returns answerToken, and reports any bytes past the message as SECBUFFER_EXTRA.
// With a 30-byte message, 39 bytes of input (the message plus a 9-byte record) leave 9 extra.
SECURITY_STATUS SEC_ENTRY FakeInitialize(PCredHandle, PCtxtHandle context, SEC_WCHAR* target, ULONG, ULONG,
                                         ULONG, PSecBufferDesc input, ULONG, PCtxtHandle,
                                         PSecBufferDesc output, PULONG attributes, PTimeStamp)
{
    FakePackage& fake = *g_package;
    {
        std::lock_guard<std::mutex> lock(fake.mutex);
        // Recorded before any check, so the close request's target is logged as well as the
        // handshake's.
        fake.targetNames.push_back(target ? target : L"(none)");
    }
    *attributes = fake.extendedError ? ISC_RET_EXTENDED_ERROR : 0;
    if (!input) {
        fake.Note("close request");
        output->pBuffers[0].pvBuffer = Allocate("bye");
        output->pBuffers[0].cbBuffer = 3;
        return SEC_E_OK;
    }
    if (!context)
        return SEC_E_INVALID_HANDLE;
    SecBuffer* in = input->pBuffers;
    // Counted before the length check, so three 10-byte chunks of a 30-byte message make three
    // calls.
    ++fake.handshakeCalls;
    if (in[0].cbBuffer < fake.serverMessage)
        return SEC_E_INCOMPLETE_MESSAGE;
    SECURITY_STATUS status = SEC_E_OK;
    if (!fake.handshakeStatus.empty()) {
        status = fake.handshakeStatus.front();
        fake.handshakeStatus.erase(fake.handshakeStatus.begin());
    }
    if (!fake.certificateName.empty() && (!target || fake.certificateName != target))
        status = SEC_E_WRONG_PRINCIPAL;
    if (!fake.answerToken.empty()) {
        output->pBuffers[0].pvBuffer = Allocate(fake.answerToken);
        output->pBuffers[0].cbBuffer = ULONG(fake.answerToken.size());
    }
    // Cannot underflow, because the length check above returned for any input shorter than
    // serverMessage.
    ULONG rest = in[0].cbBuffer - ULONG(fake.serverMessage);
    if (rest) {
        in[1].BufferType = SECBUFFER_EXTRA;
        in[1].cbBuffer = rest;
    }
    return status;
}

// Fails with queryStatus whenever that is set; otherwise only SECPKG_ATTR_STREAM_SIZES is
// supported, answered with header 3, trailer 2, maximum message 100, four buffers and a block size
// of 1.
SECURITY_STATUS SEC_ENTRY FakeQuery(PCtxtHandle, ULONG attribute, void* buffer)
{
    if (attribute != SECPKG_ATTR_STREAM_SIZES || g_package->queryStatus != SEC_E_OK)
        return g_package->queryStatus != SEC_E_OK ? g_package->queryStatus : SEC_E_UNSUPPORTED_FUNCTION;
    SecPkgContext_StreamSizes* sizes = static_cast<SecPkgContext_StreamSizes*>(buffer);
    *sizes = {kHeader, kTrailer, kMaxMessage, 4, 1};
    return SEC_E_OK;
}

// Frames the data in place as a plaintext record instead of encrypting it. The buffers must be
// exactly header, data and trailer, with the data directly after the 3-byte header and no more
// than 100 bytes long, or the call returns SEC_E_INVALID_TOKEN. The header gets type 0x17 and the
// big-endian length, so 100 bytes give 17 00 64, and the trailer gets "!!".
SECURITY_STATUS SEC_ENTRY FakeEncrypt(PCtxtHandle, ULONG, PSecBufferDesc message, ULONG)
{
    FakePackage& fake = *g_package;
    // The wait comes before any status or layout check, so a test can act while a send is inside
    // the package; after 10 seconds it goes on regardless.
    if (fake.encryptGate) {
        fake.Note("encrypt begins");
        SetEvent(fake.encryptEntered);
        WaitForSingleObject(fake.encryptGate, 10000);
        fake.Note("encrypt ends");
    }
    if (fake.encryptStatus != SEC_E_OK)
        return fake.encryptStatus;
    SecBuffer* buffers = message->pBuffers;
    BYTE* header = static_cast<BYTE*>(buffers[0].pvBuffer);
    ULONG length = buffers[1].cbBuffer;
    if (buffers[0].cbBuffer != kHeader || length > kMaxMessage || buffers[2].cbBuffer != kTrailer ||
        static_cast<BYTE*>(buffers[1].pvBuffer) != header + kHeader)
        return SEC_E_INVALID_TOKEN;
    header[0] = 0x17;
    header[1] = BYTE(length >> 8);
    header[2] = BYTE(length);
    memcpy(static_cast<BYTE*>(buffers[2].pvBuffer), "!!", kTrailer);
    return SEC_E_OK;
}

// Parses one record from the start of the first buffer. Fewer than 3 bytes, or a length that
// reaches past the end, gives SEC_E_INCOMPLETE_MESSAGE, and a first byte of 0x18 always does,
// which yields a record that never completes. Type 0x15 ends the context and 0x14 fails decryption
// before any buffer is touched. Any other type has its buffers rewritten as header, data, an empty
// trailer and, when bytes follow, those bytes as SECBUFFER_EXTRA.
SECURITY_STATUS SEC_ENTRY FakeDecrypt(PCtxtHandle, PSecBufferDesc message, ULONG, PULONG)
{
    SecBuffer* buffers = message->pBuffers;
    BYTE* record = static_cast<BYTE*>(buffers[0].pvBuffer);
    ULONG size = buffers[0].cbBuffer;
    if (size < 3 || record[0] == 0x18)
        return SEC_E_INCOMPLETE_MESSAGE;
    // Big-endian, as Record writes it: the bytes 00 05 give 5.
    ULONG length = ULONG(record[1]) << 8 | record[2];
    if (size < 3 + length)
        return SEC_E_INCOMPLETE_MESSAGE;
    switch (record[0]) {
    case 0x15:
        return SEC_I_CONTEXT_EXPIRED;
    case 0x14:
        return SEC_E_DECRYPT_FAILURE;
    default:
        break;
    }
    buffers[0] = {3, SECBUFFER_STREAM_HEADER, record};
    buffers[1] = {length, SECBUFFER_DATA, record + 3};
    buffers[2] = {0, SECBUFFER_STREAM_TRAILER, record + 3 + length};
    // Only set when bytes follow; a record that exactly fills the chunk leaves the fourth buffer
    // as the caller passed it.
    if (size > 3 + length)
        buffers[3] = {size - 3 - length, SECBUFFER_EXTRA, record + 3 + length};
    // A type 0x16 record still hands back its data, along with the status that asks for
    // renegotiation.
    return record[0] == 0x16 ? SEC_I_RENEGOTIATE : SEC_E_OK;
}

// Reads the control code from the first token buffer and logs whether it is SCHANNEL_SHUTDOWN,
// then returns applyStatus whatever the code was.
SECURITY_STATUS SEC_ENTRY FakeApply(PCtxtHandle, PSecBufferDesc token)
{
    DWORD kind = *static_cast<DWORD*>(token->pBuffers[0].pvBuffer);
    g_package->Note(kind == SCHANNEL_SHUTDOWN ? "shutdown" : "other control");
    return g_package->applyStatus;
}

SECURITY_STATUS SEC_ENTRY FakeDelete(PCtxtHandle)
{
    g_package->Note("delete context");
    return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY FakeFree(void* buffer)
{
    LocalFree(buffer);
    return SEC_E_OK;
}

// Only these seven entries are filled; every other entry of the table stays null.
SecurityFunctionTableW MakeTable()
{
    SecurityFunctionTableW table = {};
    table.dwVersion = SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION;
    table.InitializeSecurityContextW = &FakeInitialize;
    table.QueryContextAttributesW = &FakeQuery;
    table.EncryptMessage = &FakeEncrypt;
    table.DecryptMessage = &FakeDecrypt;
    table.ApplyControlToken = &FakeApply;
    table.DeleteSecurityContext = &FakeDelete;
    table.FreeContextBuffer = &FakeFree;
    return table;
}

// Builds a record the way the fake package frames it: Record(0x17, "ab") gives 17 00 02 'a' 'b'.
// Only texts shorter than 65536 bytes fit in the two length bytes.
std::string Record(BYTE type, const std::string& text)
{
    return std::string(1, char(type)) + char(text.size() >> 8) + char(text.size() & 0xFF) + text;
}

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A logger that records every line it is asked to write, at the level it is set to.
class RecordingLogger : public VLoggerInterface
{
public:
    // Counts every level query, so a test can show the level is consulted even when nothing is
    // written.
    int GetLogLevel() override
    {
        ++asked;
        return level;
    }
    void LogWarning(const wchar_t* component, const wchar_t* format, ...) override
    {
        va_list arguments;
        va_start(arguments, format);
        Note(L"warning", component, format, arguments);
        va_end(arguments);
    }
    void LogError(const wchar_t* component, const wchar_t* format, ...) override
    {
        va_list arguments;
        va_start(arguments, format);
        Note(L"error", component, format, arguments);
        va_end(arguments);
    }
    void LogDebug(const wchar_t* component, const wchar_t* format, ...) override
    {
        va_list arguments;
        va_start(arguments, format);
        Note(L"debug", component, format, arguments);
        va_end(arguments);
    }

    // Matches the whole line exactly, in the form kind, a space, the component, a colon, a space
    // and the formatted text.
    bool Has(const std::wstring& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::wstring& written : lines) {
            if (written == line)
                return true;
        }
        return false;
    }

    // Public so tests can change the level partway through and read the lines directly.
    int level = LevelDebug;
    int asked = 0;
    std::mutex mutex;
    std::vector<std::wstring> lines;

private:
    // Formats into a 512-character buffer, so longer output is cut to 511 characters; the explicit
    // terminator covers _vsnwprintf leaving a truncated result unterminated.
    void Note(const wchar_t* kind, const wchar_t* component, const wchar_t* format, va_list arguments)
    {
        wchar_t text[512];
        _vsnwprintf(text, 511, format, arguments);
        text[511] = 0;
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::wstring(kind) + L" " + component + L": " + text);
    }
};

// Reads lines, so what the filter hands on is easy to see.
class LineFraming : public VNetFraming
{
public:
    // Receives each line the text framing cuts from the decrypted stream; the lines the tests
    // expect carry no newline, so "first\n" arrives as "first".
    void OnTextLine(const char* text, int length) override { lines.emplace_back(text, size_t(length)); }
    std::vector<std::string> lines;
};

class TlsDispatch : public LiveObjectsTest
{
protected:
    // Installs the fake table and logger, saving what they replace, then builds the connection,
    // framing and filter, taking references on the framing and filter that TearDown drops.
    void SetUp() override
    {
        LiveObjectsTest::SetUp();
        g_package = &package;
        table = MakeTable();
        m_pPrevious = g_pSecurityInterface;
        g_pSecurityInterface = &table;
        m_pPreviousLogger = g_pLogger;
        g_pLogger = &logger;

        framing = new LineFraming;
        framing->SetMode(FramingText);
        connection = new VTestConnection;
        AddRef(framing);
        connection->Attach(framing);
        connection->Connected();
        filter = new VNetSSLFraming(framing);
        filter->m_strTargetName = L"tls.orbenta.test";
        AddRef(filter);
        framing->SetFilter(filter);
        // As the start of TLS leaves it: the first message sent, a context made.
        filter->m_hContext.dwLower = filter->m_hContext.dwUpper = 1;
        filter->m_nState = TlsHandshaking;
    }
    // Closes before releasing, and restores the globals only afterwards, because closing can still
    // call into the package (the teardown test sees shutdown, close request and delete context on
    // Close). filter is null when a test has already given up its reference.
    void TearDown() override
    {
        connection->Close();
        Release(connection);
        if (filter)
            Release(filter);
        Release(framing);
        g_pSecurityInterface = m_pPrevious;
        g_pLogger = m_pPreviousLogger;
        g_package = nullptr;
        LiveObjectsTest::TearDown();
    }

    void Deliver(const std::string& bytes) { connection->Deliver(bytes.data(), int(bytes.size())); }
    // Exactly one complete server handshake message at the package's current length.
    std::string Handshake() { return std::string(package.serverMessage, 'H'); }
    // The ASSERT only leaves this helper; the calling test carries on after a failure.
    void Establish()
    {
        Deliver(Handshake());
        ASSERT_EQ(filter->m_nState, TlsEstablished);
    }
    int Send(const std::string& text)
    {
        // In these tests this returns 0 when every record went out and -1 when the filter refused
        // the send or encryption failed.
        return framing->SendRaw(reinterpret_cast<const BYTE*>(text.data()), int(text.size()), true);
    }
    // One string per block the connection was asked to write, in order; after Establish with the
    // default token, the first one is "answer".
    std::vector<std::string> Written()
    {
        std::vector<std::string> written;
        for (const Bytes& block : connection->Written())
            written.push_back(Text(block));
        return written;
    }

    FakePackage package;
    SecurityFunctionTableW table;
    RecordingLogger logger;
    LineFraming* framing = nullptr;
    VTestConnection* connection = nullptr;
    VNetSSLFraming* filter = nullptr;

private:
    PSecurityFunctionTableW m_pPrevious = nullptr;
    VLoggerInterface* m_pPreviousLogger = nullptr;
};

// The first two 10-byte chunks leave 10 and then 20 bytes pending with the event unsignalled. The
// third chunk completes the 30-byte message, empties the pending bytes, signals the event and
// reads the stream sizes.
TEST_F(TlsDispatch, AHandshakeMessageInThreeChunksCompletesWithTheThird)
{
    const std::string message = Handshake();
    Deliver(message.substr(0, 10));
    EXPECT_EQ(filter->m_nPending, 10u);
    Deliver(message.substr(10, 10));
    EXPECT_EQ(filter->m_nPending, 20u);
    EXPECT_EQ(filter->m_nState, TlsHandshaking);
    EXPECT_EQ(WaitForSingleObject(filter->m_hEventHandshake, 0), WAIT_TIMEOUT);
    Deliver(message.substr(20));
    EXPECT_EQ(package.handshakeCalls, 3u);
    EXPECT_EQ(filter->m_nState, TlsEstablished);
    EXPECT_EQ(WaitForSingleObject(filter->m_hEventHandshake, 0), WAIT_OBJECT_0);
    EXPECT_EQ(filter->m_nPending, 0u);
    EXPECT_EQ(Written(), std::vector<std::string>{"answer"}) << "the answer goes out as it is";
    EXPECT_TRUE(
        logger.Has(L"debug VNetSSLFraming::ProcessClientHandshake: TLS handshake incomplete message"));
    EXPECT_TRUE(logger.Has(L"debug VNetSSLFraming::ProcessClientHandshake: TLS handshake was successful"));
    EXPECT_TRUE(
        logger.Has(L"debug VNetSSLFraming::PrepareEncryptionBuffer: Header: 3, Trailer: 2, MaxMessage: 100"));
}

// The 30 handshake bytes plus a 9-byte record arrive in one chunk; the 9 bytes are reported as
// extra and decrypted straight away.
TEST_F(TlsDispatch, DataInTheChunkOfTheLastHandshakeMessageIsHandedOn)
{
    Deliver(Handshake() + Record(0x17, "first\n"));
    EXPECT_EQ(filter->m_nState, TlsEstablished);
    EXPECT_EQ(framing->lines, std::vector<std::string>{"first"});
}

// Once the session is established, the next chunk goes to DecryptMessage, so the handshake count
// stays at one.
TEST_F(TlsDispatch, ARecordInTheNextChunkIsDecryptedNotTakenForHandshake)
{
    Deliver(Handshake());
    Deliver(Record(0x17, "next\n"));
    EXPECT_EQ(framing->lines, std::vector<std::string>{"next"});
    EXPECT_EQ(package.handshakeCalls, 1u);
}

// Writes are refused before StopTLS, so the close request still reaches the package even though
// its token cannot be sent.
TEST_F(TlsDispatch, TheServersNameReachesTheSecurityPackage)
{
    package.certificateName = L"tls.orbenta.test";
    Establish();
    connection->SetSendMode(VTestConnection::SendGiveUp);
    filter->StopTLS();
    EXPECT_EQ(package.targetNames, (std::vector<std::wstring>{L"tls.orbenta.test", L"tls.orbenta.test"}))
        << "the handshake and the close request";
}

// SEC_E_WRONG_PRINCIPAL fails the handshake; the event is still signalled for waiters, and the
// context is deleted without any shutdown or close request.
TEST_F(TlsDispatch, ACertificateForAnotherNameFailsTheHandshake)
{
    package.certificateName = L"other.orbenta.test";
    Deliver(Handshake());
    EXPECT_EQ(filter->m_nState, TlsFailed);
    EXPECT_EQ(WaitForSingleObject(filter->m_hEventHandshake, 0), WAIT_OBJECT_0);
    EXPECT_EQ(package.log, std::vector<std::string>{"delete context"});
}

// One handshake status together with the state, writes and event the filter must end with; name
// becomes the test's suffix.
struct FailureCase
{
    const char* name;
    SECURITY_STATUS status;
    bool extendedError;
    int state;
    // What went to the server: the package's alert when it asked for one to go.
    std::vector<std::string> written;
};

class TlsHandshakeStatus : public TlsDispatch, public ::testing::WithParamInterface<FailureCase>
{
};

// A state that is still handshaking leaves the event unsignalled; every other outcome signals it.
TEST_P(TlsHandshakeStatus, EndsTheHandshakeAsItSays)
{
    const FailureCase& c = GetParam();
    package.handshakeStatus = {c.status};
    package.extendedError = c.extendedError;
    Deliver(Handshake());
    EXPECT_EQ(filter->m_nState, c.state);
    EXPECT_EQ(Written(), c.written);
    EXPECT_EQ(WaitForSingleObject(filter->m_hEventHandshake, 0),
              c.state == TlsHandshaking ? WAIT_TIMEOUT : WAIT_OBJECT_0);
}

// An illegal message fails silently, or sends its token first when extended error is set;
// SEC_I_CONTINUE_NEEDED sends the answer and keeps handshaking; SEC_I_INCOMPLETE_CREDENTIALS
// counts as established with nothing written.
INSTANTIATE_TEST_SUITE_P(
    Statuses, TlsHandshakeStatus,
    ::testing::Values(FailureCase{"IllegalMessage", SEC_E_ILLEGAL_MESSAGE, false, TlsFailed, {}},
                      FailureCase{"AlertForTheServer", SEC_E_ILLEGAL_MESSAGE, true, TlsFailed, {"answer"}},
                      FailureCase{"UntrustedRoot", SEC_E_UNTRUSTED_ROOT, false, TlsFailed, {}},
                      FailureCase{"ContinueNeeded", SEC_I_CONTINUE_NEEDED, false, TlsHandshaking, {"answer"}},
                      FailureCase{
                          "ClientCertificateAsked", SEC_I_INCOMPLETE_CREDENTIALS, false, TlsEstablished, {}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The answer's write is refused, which fails the handshake and is logged as an error.
TEST_F(TlsDispatch, AnAnswerThatCannotBeSentFailsTheHandshake)
{
    connection->SetSendMode(VTestConnection::SendGiveUp);
    Deliver(Handshake());
    EXPECT_EQ(filter->m_nState, TlsFailed);
    EXPECT_TRUE(
        logger.Has(L"error VNetSSLFraming::ProcessClientHandshake: Error 1 sending data to server (1)"));
}

// The message is made longer than the filter's handshake buffer, so it never completes. At most
// four 20000-byte chunks are sent, stopping once the state leaves handshaking, and the pending
// bytes are dropped on failure.
TEST_F(TlsDispatch, HandshakeBytesBeyondTheBufferEndTheHandshake)
{
    package.serverMessage = VNetSSLFraming::kHandshakeBuffer + 10000;
    const std::string chunk(20000, 'H');
    for (int i = 0; i < 4 && filter->m_nState == TlsHandshaking; ++i)
        Deliver(chunk);
    EXPECT_EQ(filter->m_nState, TlsFailed);
    EXPECT_EQ(WaitForSingleObject(filter->m_hEventHandshake, 0), WAIT_OBJECT_0);
    EXPECT_EQ(filter->m_nPending, 0u);
}

// 250 bytes at 100 per record split into 100, 100 and 50. written[0] is the handshake answer, and
// each record is a header, the plaintext and the "!!" trailer.
TEST_F(TlsDispatch, APlaintextOfTwoAndAHalfMessagesGoesAsThreeRecords)
{
    Establish();
    std::string plain;
    for (ULONG i = 0; i < kMaxMessage * 5 / 2; ++i)
        plain += char('a' + i % 26);
    EXPECT_EQ(Send(plain), 0);
    std::vector<std::string> written = Written();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[1], Record(0x17, plain.substr(0, 100)) + "!!");
    EXPECT_EQ(written[2], Record(0x17, plain.substr(100, 100)) + "!!");
    EXPECT_EQ(written[3], Record(0x17, plain.substr(200)) + "!!");
}

// Only the handshake answer was written, and the logged code is SEC_E_INTERNAL_ERROR in hex.
TEST_F(TlsDispatch, AFailedEncryptionSendsNothing)
{
    Establish();
    package.encryptStatus = SEC_E_INTERNAL_ERROR;
    EXPECT_EQ(Send("secret"), -1);
    EXPECT_EQ(Written().size(), 1u);
    EXPECT_TRUE(
        logger.Has(L"error VNetSSLFraming::EncryptMessage: Error 0x80090304 returned by EncryptMessage"));
}

// The stream sizes are read when the handshake completes. Their failure is logged at that point,
// and the session can then neither hand on the record that came with the message nor encrypt a
// send.
TEST_F(TlsDispatch, WithoutStreamSizesNothingIsSentOrHandedOn)
{
    package.queryStatus = SEC_E_UNSUPPORTED_FUNCTION;
    Deliver(Handshake() + Record(0x17, "lost\n"));
    EXPECT_TRUE(logger.Has(L"error VNetSSLFraming::PrepareEncryptionBuffer: Error 0x80090302 reading "
                           L"SECPKG_ATTR_STREAM_SIZES"));
    EXPECT_EQ(Send("secret"), -1);
    EXPECT_EQ(Written().size(), 1u);
    EXPECT_TRUE(framing->lines.empty());
}

// Sends fail before and after a failed handshake, and a clear-text line from the server is not
// passed up; the failed handshake writes nothing because extended error is off.
TEST_F(TlsDispatch, NothingPassesInTheClearOutsideAnEstablishedSession)
{
    EXPECT_EQ(Send("early\n"), -1) << "during the handshake";
    package.handshakeStatus = {SEC_E_ILLEGAL_MESSAGE};
    Deliver(Handshake());
    ASSERT_EQ(filter->m_nState, TlsFailed);
    EXPECT_EQ(Send("late\n"), -1);
    Deliver("plain\n");
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(framing->lines.empty());
}

// The data of two records in one chunk is joined before line framing, so "ab" and "cd\n" give the
// single line "abcd". Of the third record's 8 bytes, the first 4 are kept as leftover and the
// other 4 complete it.
TEST_F(TlsDispatch, TwoRecordsInOneChunkComeBackAsOneRunAndACutRecordWaits)
{
    Establish();
    const std::string cut = Record(0x17, "efgh\n");
    Deliver(Record(0x17, "ab") + Record(0x17, "cd\n") + cut.substr(0, 4));
    EXPECT_EQ(framing->lines, std::vector<std::string>{"abcd"});
    EXPECT_NE(filter->m_pLeftover, nullptr);
    Deliver(cut.substr(4));
    EXPECT_EQ(framing->lines, (std::vector<std::string>{"abcd", "efgh"}));
}

// The 0x16 record's data is passed on, but the record after it in the same chunk is not.
TEST_F(TlsDispatch, RenegotiationIsNotDoneButTheRecordsDataGoesOn)
{
    Establish();
    Deliver(Record(0x16, "kept\n") + Record(0x17, "dropped\n"));
    EXPECT_EQ(framing->lines, std::vector<std::string>{"kept"});
    EXPECT_TRUE(logger.Has(L"debug VNetSSLFraming::DecryptMessage: Server requested renegotiate!"));
}

// A 0x14 record fails decryption; nothing is handed on, and the status is logged in hex.
TEST_F(TlsDispatch, ADecryptionFailureDropsTheBytes)
{
    Establish();
    Deliver(Record(0x14, "bad\n"));
    EXPECT_TRUE(framing->lines.empty());
    EXPECT_TRUE(
        logger.Has(L"error VNetSSLFraming::DecryptMessage: Error 0x80090330 returned by DecryptMessage"));
}

// Chunks are sent until more than kMaxReceiveBuffer bytes have gone. Each chunk starts with 0x18,
// so once the bound drops the leftover, the next chunk again reads as a record that never
// completes.
TEST_F(TlsDispatch, TheDecryptionAreaIsBounded)
{
    Establish();
    // A record that never completes: what waits for it is dropped at the bound.
    const std::string chunk = std::string(1, '\x18') + std::string(19999, 'x');
    for (size_t sent = 0; sent <= kMaxReceiveBuffer; sent += chunk.size())
        Deliver(chunk);
    EXPECT_LE(filter->m_nDecryptionCapacity, kMaxReceiveBuffer);
    EXPECT_LT(filter->m_nLeftover, kMaxReceiveBuffer);
    EXPECT_TRUE(logger.Has(L"error VNetSSLFraming::DecryptMessage: Out of memory (2)"));
}

// A 0x15 record ends the context while the receiver thread is decrypting. Stopping on that thread
// sends the close request and then waits for a reply that only that thread could read, so the wait
// ends after about 3 seconds with 258, which is WAIT_TIMEOUT.
TEST_F(TlsDispatch, TheServerClosingWhileDecryptingStopsTlsOnTheReceiverThread)
{
    Establish();
    DWORD start = GetTickCount();
    Deliver(Record(0x15, ""));
    DWORD took = GetTickCount() - start;
    EXPECT_GE(took, 2900u) << "its answer cannot be read while that thread waits";
    EXPECT_EQ(filter->m_nState, TlsFailed);
    EXPECT_EQ(Written().back(), "bye");
    EXPECT_TRUE(logger.Has(L"error VNetSSLFraming::StopTLS: TLS establish Timeout 258"));
}

// With no answer token, the server's reply to the close request produces nothing to write; the
// reply arrives as one handshake-length message.
TEST_F(TlsDispatch, StopWhenTheServerAnswersTheCloseRequest)
{
    Establish();
    package.answerToken.clear();
    // The server answers as soon as the request is written, on a receiver of its own.
    std::thread server;
    // Runs on every write; only the close request's "bye" starts the reply.
    connection->SetOnSend([&](const Bytes& bytes) {
        if (Text(bytes) == "bye")
            server = std::thread([this] { Deliver(Handshake()); });
    });
    EXPECT_EQ(filter->StopTLS(), 0);
    server.join();
    EXPECT_EQ(filter->m_nState, TlsClosed);
    EXPECT_EQ(filter->m_pRecordBuffer, nullptr);
    // Cleared while server, which the hook captures by reference, is still in scope, because the
    // connection outlives this test body.
    connection->SetOnSend(nullptr);
}

TEST_F(TlsDispatch, AFailedCloseRequestEndsTheSessionAtOnce)
{
    Establish();
    package.applyStatus = SEC_E_UNSUPPORTED_FUNCTION;
    EXPECT_EQ(filter->StopTLS(), NTE_FAIL);
    EXPECT_EQ(filter->m_nState, TlsFailed);
    EXPECT_TRUE(logger.Has(L"error VNetSSLFraming::StopTLS: InitiateTermination failed."));
}

// Stopping in the middle of the handshake waits about a second before failing the session and
// signalling the handshake event.
TEST_F(TlsDispatch, StopDuringTheHandshakeWaitsASecond)
{
    DWORD start = GetTickCount();
    EXPECT_EQ(filter->StopTLS(), 0);
    EXPECT_GE(GetTickCount() - start, 900u);
    EXPECT_EQ(filter->m_nState, TlsFailed);
    EXPECT_EQ(WaitForSingleObject(filter->m_hEventHandshake, 0), WAIT_OBJECT_0);
}

// In the closed, closing and failed states, StopTLS returns 0 at once, leaves the state unchanged
// and calls no package function.
TEST_F(TlsDispatch, StopInTheOtherStatesDoesNothing)
{
    for (LONG state : {LONG(TlsClosed), LONG(TlsClosing), LONG(TlsFailed)}) {
        filter->m_nState = state;
        DWORD start = GetTickCount();
        EXPECT_EQ(filter->StopTLS(), 0);
        EXPECT_LT(GetTickCount() - start, 500u);
        EXPECT_EQ(filter->m_nState, state);
    }
    EXPECT_TRUE(package.log.empty());
}

// Both events are manual-reset: the gate holds EncryptMessage, and encryptEntered tells the test
// it is held. Close runs on a second thread while the send is blocked, and 200 ms later the log
// must hold only "encrypt begins". Opening the gate lets the send finish before the shutdown,
// close request and context deletion, and the live object count drops once both threads are done.
TEST_F(TlsDispatch, TheFilterIsNotTornDownWhileASendIsEncrypting)
{
    Establish();
    package.encryptGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    package.encryptEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The test keeps no reference of its own: the framing's and the sender's must do.
    Release(filter);
    LONG live = VUnknown::LiveObjects();
    int sent = 0;
    std::thread sender([&] { sent = Send("secret\n"); });
    ASSERT_EQ(WaitForSingleObject(package.encryptEntered, 5000), WAIT_OBJECT_0);
    std::thread closer([&] { connection->Close(); });
    Sleep(200);
    EXPECT_EQ(package.log, std::vector<std::string>{"encrypt begins"}) << "no teardown under the encryption";
    SetEvent(package.encryptGate);
    sender.join();
    closer.join();
    EXPECT_EQ(package.log, (std::vector<std::string>{"encrypt begins", "encrypt ends", "shutdown",
                                                     "close request", "delete context"}));
    EXPECT_LT(VUnknown::LiveObjects(), live) << "the filter is gone once both let go";
    // Cleared so TearDown does not release the reference given up above.
    filter = nullptr;
    CloseHandle(package.encryptGate);
    CloseHandle(package.encryptEntered);
    package.encryptGate = nullptr;
    EXPECT_EQ(sent, 2) << "the connection had gone";
}

// At LevelNothing, an incomplete chunk, a handshake and a failed send format nothing, although the
// level is still asked. At LevelErrors the same failed send writes exactly one error line.
TEST_F(TlsDispatch, ASilentLoggerNeverHasALineFormatted)
{
    logger.level = VLoggerInterface::LevelNothing;
    Deliver(Handshake().substr(0, 5));
    Deliver(Handshake());
    package.encryptStatus = SEC_E_INTERNAL_ERROR;
    Send("x");
    EXPECT_GT(logger.asked, 0);
    EXPECT_TRUE(logger.lines.empty());

    logger.level = VLoggerInterface::LevelErrors;
    Send("x");
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].substr(0, 6), L"error ");
}

// Runs outside the fixture, so it sees the globals without the fixture's replacements: a
// VDummyLogger at level 0 and no security table.
TEST(TlsLogger, TheDummyLoggerIsThereFromTheStart)
{
    ASSERT_NE(g_pLogger, nullptr);
    EXPECT_EQ(g_pLogger->GetLogLevel(), 0);
    EXPECT_NE(dynamic_cast<VDummyLogger*>(g_pLogger), nullptr);
    EXPECT_EQ(g_pSecurityInterface, nullptr);
}

} // namespace
