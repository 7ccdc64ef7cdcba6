/*
 * Runs the client side of TLS over a connection's byte stream through the platform's security
 * interface (SSPI), sitting between the owning framing's raw sends and its received chunks.
 * FilterReceive routes each chunk by m_nState: while handshaking it feeds ProcessClientHandshake,
 * which sends each reply token through SendToken; once established it goes to DecryptMessage;
 * while closing it feeds the shutdown exchange. FilterSend encrypts outgoing data into the record
 * buffer, except for tokens, which pass unchanged while SendToken holds the send lock. One
 * allocation holds the encryption record followed by the decryption area, and it, its pointers and
 * the context handle change under a lock keyed on the context's address.
 */
#include "net/tls.h"

#include "net/logger.h"
#include "net/wire.h"

#include <cstring>

// Every SSPI call here goes through this table, and only DropContext checks it for null, so it
// must be set before a handshake starts.
PSecurityFunctionTableW g_pSecurityInterface = nullptr;

namespace {

// ISC_REQ_ALLOCATE_MEMORY makes SSPI allocate each output token, which is why every
// output.pvBuffer below is handed back with FreeContextBuffer.
const ULONG kContextRequirements = ISC_REQ_REPLAY_DETECT | ISC_REQ_SEQUENCE_DETECT | ISC_REQ_CONFIDENTIALITY |
                                   ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_EXTENDED_ERROR | ISC_REQ_STREAM;
// Milliseconds StopTLS waits on the close event when it cuts a handshake short.
const DWORD kHandshakeStopWait = 1000;
// Milliseconds StopTLS waits for the peer's answer to the close request before it gives the
// session up as failed.
const DWORD kCloseAnswerWait = 3000;

// Component names the log lines below are filed under.
const wchar_t kHandshake[] = L"VNetSSLFraming::ProcessClientHandshake";
const wchar_t kPrepare[] = L"VNetSSLFraming::PrepareEncryptionBuffer";
const wchar_t kEncrypt[] = L"VNetSSLFraming::EncryptMessage";
const wchar_t kTerminate[] = L"VNetSSLFraming::InitiateTermination";
const wchar_t kStop[] = L"VNetSSLFraming::StopTLS";
const wchar_t kDecrypt[] = L"VNetSSLFraming::DecryptMessage";

// Each line is formatted only when the logger's level asks for it.
template <typename... Args> void LogError(const wchar_t* component, const wchar_t* format, Args... args)
{
    if (g_pLogger->GetLogLevel() >= VLoggerInterface::LevelErrors)
        g_pLogger->LogError(component, format, args...);
}

template <typename... Args> void LogWarning(const wchar_t* component, const wchar_t* format, Args... args)
{
    if (g_pLogger->GetLogLevel() >= VLoggerInterface::LevelWarnings)
        g_pLogger->LogWarning(component, format, args...);
}

template <typename... Args> void LogDebug(const wchar_t* component, const wchar_t* format, Args... args)
{
    if (g_pLogger->GetLogLevel() >= VLoggerInterface::LevelDebug)
        g_pLogger->LogDebug(component, format, args...);
}

// Reinterprets the signed status so that %x prints its bit pattern rather than a negative number.
unsigned Hex(SECURITY_STATUS status)
{
    return static_cast<unsigned>(status);
}

// The bytes a SECBUFFER_EXTRA stands for: the last ones of the input.
const BYTE* ExtraStart(const BYTE* input, DWORD inputLength, const SecBuffer& extra)
{
    // SSPI reports only the count of unconsumed bytes, which are the input's tail: with 100 input
    // bytes and cbBuffer 30 they start at input + 70.
    return input + inputLength - extra.cbBuffer;
}

} // namespace

// The handshake event is manual-reset so it stays set for every waiter; the close event is
// auto-reset. The send section comes from a pool keyed by the context's address.
VNetSSLFraming::VNetSSLFraming(VNetFraming* owner)
    : m_nState(TlsClosed), m_pOwner(owner), m_hEventHandshake(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hEventClose(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_nPending(0), m_sizes(),
      m_pRecordBuffer(nullptr), m_pDecryption(nullptr), m_nDecryptionCapacity(0), m_nDecryptionFill(0),
      m_pLeftover(nullptr), m_nLeftover(0), m_pSendSection(LockPool::Instance().Acquire(&m_hContext)),
      m_bSendingToken(false)
{
    // Both words at -1 stand for no handle; HasContext and DropContext rely on this sentinel.
    m_hCredentials.dwLower = m_hCredentials.dwUpper = static_cast<ULONG_PTR>(-1);
    m_hContext.dwLower = m_hContext.dwUpper = static_cast<ULONG_PTR>(-1);
}

// Buffers and context go first, while the pool entry their locks use is still held.
VNetSSLFraming::~VNetSSLFraming()
{
    DeleteContext();
    if (m_hEventHandshake)
        CloseHandle(m_hEventHandshake);
    if (m_hEventClose)
        CloseHandle(m_hEventClose);
    if (m_pSendSection)
        LockPool::Instance().Release(&m_hContext);
}

// A context exists unless both words still hold the -1 sentinel.
bool VNetSSLFraming::HasContext() const
{
    return m_hContext.dwLower != static_cast<ULONG_PTR>(-1) ||
           m_hContext.dwUpper != static_cast<ULONG_PTR>(-1);
}

SEC_WCHAR* VNetSSLFraming::TargetName()
{
    // An empty target name is passed to SSPI as null rather than as an empty string.
    return m_strTargetName.empty() ? nullptr : const_cast<SEC_WCHAR*>(m_strTargetName.c_str());
}

void VNetSSLFraming::LockSend()
{
    if (m_pSendSection)
        m_pSendSection->Lock(INFINITE);
}

void VNetSSLFraming::UnlockSend()
{
    if (m_pSendSection)
        m_pSendSection->Unlock();
}

// The flag is set under the send lock, so FilterSend, reached again through SendRaw, passes the
// token bytes through unencrypted.
int VNetSSLFraming::SendToken(const void* data, DWORD length)
{
    LockSend();
    m_bSendingToken = true;
    int result = m_pOwner->SendRaw(static_cast<const BYTE*>(data), static_cast<int>(length), true);
    m_bSendingToken = false;
    UnlockSend();
    return result;
}

// Returns 0 with data and length possibly rewritten to the encrypted record, or -1 to refuse the
// send: before the session is established, or for a negative length.
int VNetSSLFraming::FilterSend(const BYTE*& data, int& length)
{
    // Called under the send lock, so only the thread sending a token sees its flag.
    if (m_bSendingToken)
        return 0;
    if (m_nState != TlsEstablished || length < 0)
        return -1;
    DWORD size = static_cast<DWORD>(length);
    if (!EncryptMessage(data, size))
        return -1;
    length = static_cast<int>(size);
    return 0;
}

// Rewrites data and length to the plaintext to pass on; length 0 means nothing to deliver. A
// negative length counts as 0.
void VNetSSLFraming::FilterReceive(const BYTE*& data, int& length)
{
    DWORD size = length > 0 ? static_cast<DWORD>(length) : 0;
    switch (m_nState) {
    case TlsHandshaking: {
        SECURITY_STATUS status = ProcessClientHandshake(data, size);
        // A server's request for a client certificate is taken as an ended handshake, like
        // success.
        if (status == SEC_E_OK || status == SEC_I_INCOMPLETE_CREDENTIALS) {
            PrepareEncryptionBuffer();
            // Established at once: a record right behind the last handshake message, in the
            // next chunk, is decrypted instead of being taken for handshake data. A StopTLS
            // that came first keeps its state.
            InterlockedCompareExchange(&m_nState, TlsEstablished, TlsHandshaking);
            SetEvent(m_hEventHandshake);
            size = 0;
            // Here m_nPending holds the bytes that followed the last handshake message in
            // m_handshake; they are application records and go straight to decryption.
            if (m_nPending) {
                data = m_handshake;
                size = m_nPending;
                m_nPending = 0;
                DecryptMessage(data, size);
            }
        } else if (FAILED(status) && status != SEC_E_INCOMPLETE_MESSAGE) {
            InterlockedCompareExchange(&m_nState, TlsFailed, TlsHandshaking);
            SetEvent(m_hEventHandshake);
            size = 0;
        }
        break;
    }
    case TlsEstablished:
        DecryptMessage(data, size);
        break;
    // While closing, incoming bytes feed the context as the peer's answer; OK or an expired
    // context ends the close, wakes StopTLS and frees the buffers. Nothing read in this state is
    // delivered.
    case TlsClosing: {
        SECURITY_STATUS status = ProcessClientHandshake(data, size);
        if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) {
            InterlockedCompareExchange(&m_nState, TlsClosed, TlsClosing);
            SetEvent(m_hEventClose);
            FreeBuffers();
        }
        size = 0;
        break;
    }
    default:
        size = 0;
        break;
    }
    length = static_cast<int>(size);
}

// memmove, not memcpy, because the bytes may be the tail of m_handshake itself; when they already
// start there nothing moves. Over kHandshakeBuffer they are dropped and false is returned.
bool VNetSSLFraming::KeepPending(const BYTE* bytes, DWORD count)
{
    if (count > kHandshakeBuffer) {
        LogError(kHandshake, L"%d bytes of handshake data exceed the buffer", static_cast<int>(count));
        m_nPending = 0;
        return false;
    }
    if (bytes != m_handshake)
        memmove(m_handshake, bytes, count);
    m_nPending = count;
    return true;
}

// Joins new bytes to any pending ones and runs them through InitializeSecurityContextW, sending
// each token the context answers with. length comes back 0 except after success, when it counts
// the trailing bytes kept in m_handshake.
SECURITY_STATUS VNetSSLFraming::ProcessClientHandshake(const BYTE*& data, DWORD& length)
{
    LogDebug(kHandshake, L"%d bytes of handshake data received", static_cast<int>(length));
    const BYTE* work = data;
    DWORD workLength = length;
    length = 0;
    if (m_nPending) {
        // Bytes that cannot join the pending ones end the handshake, never overrun it.
        if (workLength > kHandshakeBuffer - m_nPending) {
            LogError(kHandshake, L"%d bytes of handshake data exceed the buffer",
                     static_cast<int>(m_nPending + workLength));
            m_nPending = 0;
            DropContext();
            return SEC_E_INTERNAL_ERROR;
        }
        memcpy(m_handshake + m_nPending, work, workLength);
        work = m_handshake;
        workLength += m_nPending;
    }

    for (;;) {
        // The empty second buffer is where SSPI reports SECBUFFER_EXTRA when the input held more
        // than one message.
        SecBuffer input[2] = {{workLength, SECBUFFER_TOKEN, const_cast<BYTE*>(work)},
                              {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inputDesc = {SECBUFFER_VERSION, 2, input};
        SecBuffer output = {0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outputDesc = {SECBUFFER_VERSION, 1, &output};
        ULONG attributes = 0;
        TimeStamp expiry;
        SECURITY_STATUS status = g_pSecurityInterface->InitializeSecurityContextW(
            &m_hCredentials, &m_hContext, TargetName(), kContextRequirements, 0, SECURITY_NATIVE_DREP,
            &inputDesc, 0, nullptr, &outputDesc, &attributes, &expiry);

        if (output.pvBuffer) {
            // A token goes out on success, on continue, and on a failure that carries an extended
            // error for the server.
            bool answer = status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
                          (FAILED(status) && (attributes & ISC_RET_EXTENDED_ERROR));
            if (answer && output.cbBuffer) {
                int sent = SendToken(output.pvBuffer, output.cbBuffer);
                if (sent != 0) {
                    LogError(kHandshake, L"Error %d sending data to server (1)", sent);
                    g_pSecurityInterface->FreeContextBuffer(output.pvBuffer);
                    DropContext();
                    return SEC_E_INTERNAL_ERROR;
                }
                LogDebug(kHandshake, L"%d bytes of handshake data sent.", static_cast<int>(output.cbBuffer));
            }
            g_pSecurityInterface->FreeContextBuffer(output.pvBuffer);
        }

        // SSPI consumed nothing, so the whole input is kept and completed by the next chunk.
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            LogDebug(kHandshake, L"TLS handshake incomplete message");
            if (!KeepPending(work, workLength)) {
                DropContext();
                return SEC_E_INTERNAL_ERROR;
            }
            return status;
        }
        // Bytes behind the final handshake message are kept for decryption instead of being lost.
        if (status == SEC_E_OK) {
            LogDebug(kHandshake, L"TLS handshake was successful");
            m_nPending = 0;
            if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer) {
                if (!KeepPending(ExtraStart(work, workLength, input[1]), input[1].cbBuffer)) {
                    DropContext();
                    return SEC_E_INTERNAL_ERROR;
                }
                length = m_nPending;
            }
            return SEC_E_OK;
        }
        if (FAILED(status)) {
            LogError(kHandshake, L"Error 0x%x returned by InitializeSecurityContext (2)\n", Hex(status));
            DropContext();
            return status;
        }
        if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
            LogWarning(kHandshake, L"Server request a client certificate\n");
            return status;
        }
        // More messages follow in the same input: the loop goes on with the tail. The bound
        // ensures each round consumes at least one byte, so 100 bytes with 30 extra continue on
        // the last 30.
        if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer && input[1].cbBuffer < workLength) {
            work = ExtraStart(work, workLength, input[1]);
            workLength = input[1].cbBuffer;
            continue;
        }
        // Everything was consumed; the handshake waits for the server's next flight.
        m_nPending = 0;
        return status;
    }
}

// One allocation of three records: the first is the encryption area, the other two the initial
// decryption area. With header 5, message 100 and trailer 20, a record is 125 bytes, the block
// 375, and decryption holds 250.
SECURITY_STATUS VNetSSLFraming::PrepareEncryptionBuffer()
{
    // A second call keeps the existing buffers and reports ERROR_ALREADY_EXISTS.
    if (m_pRecordBuffer)
        return ERROR_ALREADY_EXISTS;
    SECURITY_STATUS status =
        g_pSecurityInterface->QueryContextAttributesW(&m_hContext, SECPKG_ATTR_STREAM_SIZES, &m_sizes);
    if (status != SEC_E_OK) {
        LogError(kPrepare, L"Error 0x%x reading SECPKG_ATTR_STREAM_SIZES", Hex(status));
        return status;
    }
    LogDebug(kPrepare, L"Header: %d, Trailer: %d, MaxMessage: %d", static_cast<int>(m_sizes.cbHeader),
             static_cast<int>(m_sizes.cbTrailer), static_cast<int>(m_sizes.cbMaximumMessage));
    const DWORD record = m_sizes.cbHeader + m_sizes.cbMaximumMessage + m_sizes.cbTrailer;
    BYTE* buffer = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, 3 * static_cast<SIZE_T>(record)));
    if (!buffer) {
        LogError(kPrepare, L"Out of memory (2)");
        return SEC_E_INTERNAL_ERROR;
    }
    // The pointers are published under the context's lock so that no encrypt or decrypt sees them
    // half set.
    KeyedLock lock(&m_hContext, true);
    m_pRecordBuffer = buffer;
    m_pDecryption = buffer + record;
    m_nDecryptionCapacity = 2 * record;
    m_nDecryptionFill = 0;
    m_pLeftover = nullptr;
    m_nLeftover = 0;
    return 0;
}

// Data longer than one record's message size is sent piece by piece through SendRaw; only the last
// piece is encrypted here and handed back in data and length. With a size of 100 and 250 bytes,
// two pieces of 100 go inside and the last 50 come back encrypted.
bool VNetSSLFraming::EncryptMessage(const BYTE*& data, DWORD& length)
{
    KeyedLock lock(&m_hContext, true);
    if (!m_pRecordBuffer || !HasContext()) {
        LogError(kEncrypt, L"Error 0x%x returned by EncryptMessage", Hex(SEC_E_INVALID_HANDLE));
        return false;
    }
    const DWORD piece = m_sizes.cbMaximumMessage;
    while (length > piece) {
        // Each piece goes through the send hook again, as a record of its own.
        int sent = m_pOwner->SendRaw(data, static_cast<int>(piece), true);
        if (sent != 0) {
            LogError(kEncrypt, L"Error %d sending splitted data to server (1)", sent);
            break;
        }
        data += piece;
        length -= piece;
    }
    // What is left after a failed piece is more than one record holds: nothing of it goes.
    if (length > piece) {
        LogError(kEncrypt, L"Error 0x%x returned by EncryptMessage", Hex(SEC_E_BUFFER_TOO_SMALL));
        return false;
    }
    BYTE* record = m_pRecordBuffer;
    // The plaintext sits after the header space; SSPI encrypts in place and fills header and
    // trailer around it.
    memcpy(record + m_sizes.cbHeader, data, length);
    SecBuffer buffers[4] = {{m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, record},
                            {length, SECBUFFER_DATA, record + m_sizes.cbHeader},
                            {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record + m_sizes.cbHeader + length},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = g_pSecurityInterface->EncryptMessage(&m_hContext, 0, &desc, 0);
    if (FAILED(status)) {
        LogError(kEncrypt, L"Error 0x%x returned by EncryptMessage", Hex(status));
        return false;
    }
    // The record stays in m_pRecordBuffer, so data is valid only until the next encryption or
    // until the buffer moves.
    data = record;
    // The sum of the buffers SSPI returns is the record's real length, which may be shorter than
    // header plus data plus the maximum trailer.
    length = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    return true;
}

// Adds incoming bytes to the decryption area, decrypts each complete record in it, and returns
// their plaintext packed together at the first record's place; an incomplete tail is remembered as
// leftover.
void VNetSSLFraming::DecryptMessage(const BYTE*& data, DWORD& length)
{
    const BYTE* incoming = data;
    const DWORD incomingLength = length;
    length = 0;
    // The leftover of the last call slides to the front of the area, so the next record always
    // starts there.
    if (m_pLeftover) {
        if (m_pLeftover != m_pDecryption)
            memmove(m_pDecryption, m_pLeftover, m_nLeftover);
        m_nDecryptionFill = m_nLeftover;
        m_pLeftover = nullptr;
        m_nLeftover = 0;
    }
    // With no buffers (not prepared, or already freed), incoming bytes are dropped.
    if (!m_pDecryption)
        return;
    // Growth doubles the area, bounded by kMaxReceiveBuffer: with capacity 250, fill 200 and 100
    // new bytes, 300 are needed and 500 are allocated.
    if (incomingLength > m_nDecryptionCapacity - m_nDecryptionFill) {
        // Bounded like the receive buffers: past the bound the waiting bytes are dropped.
        if (incomingLength > kMaxReceiveBuffer - m_nDecryptionFill) {
            LogError(kDecrypt, L"Out of memory (2)");
            m_nDecryptionFill = 0;
            return;
        }
        const DWORD record = m_sizes.cbHeader + m_sizes.cbMaximumMessage + m_sizes.cbTrailer;
        // Doubling keeps a long incomplete record from being copied once per chunk.
        DWORD capacity = m_nDecryptionFill + incomingLength;
        if (capacity < 2 * m_nDecryptionCapacity)
            capacity = 2 * m_nDecryptionCapacity;
        if (capacity > kMaxReceiveBuffer)
            capacity = kMaxReceiveBuffer;
        // The new block keeps the layout: the encryption record first, then the decryption area.
        BYTE* buffer = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(record) + capacity));
        if (!buffer) {
            LogError(kDecrypt, L"Out of memory (2)");
            return;
        }
        // The encryption area moves too: the send lock keeps senders off it meanwhile.
        KeyedLock lock(&m_hContext, true);
        memcpy(buffer, m_pRecordBuffer, record);
        memcpy(buffer + record, m_pDecryption, m_nDecryptionFill);
        LocalFree(m_pRecordBuffer);
        m_pRecordBuffer = buffer;
        m_pDecryption = buffer + record;
        m_nDecryptionCapacity = capacity;
    }
    memcpy(m_pDecryption + m_nDecryptionFill, incoming, incomingLength);
    m_nDecryptionFill += incomingLength;

    BYTE* work = m_pDecryption;
    DWORD workLength = m_nDecryptionFill;
    BYTE* result = nullptr;
    DWORD total = 0;
    for (;;) {
        SecBuffer buffers[4] = {{workLength, SECBUFFER_DATA, work},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        SECURITY_STATUS status = g_pSecurityInterface->DecryptMessage(&m_hContext, &desc, 0, nullptr);
        // The tail waits for more bytes; plaintext gathered from earlier records in this call is
        // already in data and length.
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            m_pLeftover = work;
            m_nLeftover = workLength;
            return;
        }
        // The peer ended the session, so the shutdown runs from here.
        if (status == SEC_I_CONTEXT_EXPIRED) {
            StopTLS();
            return;
        }
        // Any other error ends the call; plaintext from earlier records already in data and length
        // is still delivered.
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
            LogError(kDecrypt, L"Error 0x%x returned by DecryptMessage", Hex(status));
            return;
        }
        const SecBuffer* plain = nullptr;
        const SecBuffer* extra = nullptr;
        // SSPI rewrites the buffer types: the first SECBUFFER_DATA after index 0 is the plaintext,
        // and SECBUFFER_EXTRA counts the bytes of the records that follow.
        for (int i = 1; i < 4; ++i) {
            if (!plain && buffers[i].BufferType == SECBUFFER_DATA) {
                LogDebug(kDecrypt, L"Buffers[%d].BufferType = SECBUFFER_DATA", i);
                plain = &buffers[i];
            }
            if (!extra && buffers[i].BufferType == SECBUFFER_EXTRA)
                extra = &buffers[i];
        }
        if (plain && plain->cbBuffer) {
            LogDebug(kDecrypt, L"Decrypted data: %d bytes", static_cast<int>(plain->cbBuffer));
            // Schannel decrypts in place, each record's bytes before its own end, so moving
            // later records' bytes down behind the first never overtakes what is unread.
            if (!result)
                result = static_cast<BYTE*>(plain->pvBuffer);
            else
                memmove(result + total, plain->pvBuffer, plain->cbBuffer);
            total += plain->cbBuffer;
        }
        data = result;
        length = total;
        // The area's bytes are consumed; bytes of an incomplete record come back through
        // m_pLeftover on the next call.
        m_nDecryptionFill = 0;
        if (status == SEC_I_RENEGOTIATE) {
            LogDebug(kDecrypt, L"Server requested renegotiate!");
            return;
        }
        // The loop stops when no further record follows, or when SSPI reports no progress.
        if (!extra || !extra->cbBuffer || extra->cbBuffer >= workLength)
            return;
        work = const_cast<BYTE*>(ExtraStart(work, workLength, *extra));
        workLength = extra->cbBuffer;
    }
}

// Applies SCHANNEL_SHUTDOWN and asks the context for the close token, which goes out unencrypted
// through SendToken; the peer's answer arrives later through FilterReceive in the closing state.
SECURITY_STATUS VNetSSLFraming::InitiateTermination()
{
    // The context changes under the close request: no send may be encrypting meanwhile.
    KeyedLock lock(&m_hContext, true);
    DWORD shutdown = SCHANNEL_SHUTDOWN;
    SecBuffer token = {sizeof(shutdown), SECBUFFER_TOKEN, &shutdown};
    SecBufferDesc tokenDesc = {SECBUFFER_VERSION, 1, &token};
    SECURITY_STATUS status = g_pSecurityInterface->ApplyControlToken(&m_hContext, &tokenDesc);
    if (FAILED(status)) {
        LogError(kTerminate, L"Error 0x%x returned by ApplyControlToken", Hex(status));
        return status;
    }
    SecBuffer output = {0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outputDesc = {SECBUFFER_VERSION, 1, &output};
    ULONG attributes = 0;
    TimeStamp expiry;
    status = g_pSecurityInterface->InitializeSecurityContextW(
        &m_hCredentials, &m_hContext, TargetName(), kContextRequirements, 0, SECURITY_NATIVE_DREP, nullptr, 0,
        &m_hContext, &outputDesc, &attributes, &expiry);
    if (FAILED(status)) {
        LogError(kTerminate, L"Error 0x%x returned by InitializeSecurityContext", Hex(status));
        if (output.pvBuffer)
            g_pSecurityInterface->FreeContextBuffer(output.pvBuffer);
        return status;
    }
    if (output.pvBuffer) {
        int sent = output.cbBuffer ? SendToken(output.pvBuffer, output.cbBuffer) : 0;
        g_pSecurityInterface->FreeContextBuffer(output.pvBuffer);
        if (sent != 0) {
            LogError(kTerminate, L"Error %d sending data to server (1)", sent);
            return SEC_E_INTERNAL_ERROR;
        }
        LogDebug(kTerminate, L"First TLS handshake packet sent.");
    }
    return status;
}

// Returns 0, NTE_FAIL when the close request could not be made, or WAIT_TIMEOUT when no answer
// came; only the handshaking and established states do anything.
LONG VNetSSLFraming::StopTLS()
{
    switch (m_nState) {
    case TlsHandshaking:
        // A cut handshake fails, and its waiters are released before the brief wait on the close
        // event.
        m_nState = TlsFailed;
        ResetEvent(m_hEventClose);
        SetEvent(m_hEventHandshake);
        WaitForSingleObject(m_hEventClose, kHandshakeStopWait);
        return 0;
    case TlsEstablished: {
        // Closing is set before the request goes, so FilterReceive routes the peer's answer to the
        // close handling.
        m_nState = TlsClosing;
        // Reset before the request goes, so that a quick answer is not missed.
        ResetEvent(m_hEventClose);
        LONG result = 0;
        if (FAILED(InitiateTermination())) {
            LogError(kStop, L"InitiateTermination failed.");
            m_nState = TlsFailed;
            result = NTE_FAIL;
        } else {
            DWORD wait = WaitForSingleObject(m_hEventClose, kCloseAnswerWait);
            if (wait != WAIT_OBJECT_0) {
                LogError(kStop, L"TLS establish Timeout %d", static_cast<int>(wait));
                // The compare-exchange keeps TlsClosed when an answer ended the close just after
                // the timeout.
                InterlockedCompareExchange(&m_nState, TlsFailed, TlsClosing);
                result = WAIT_TIMEOUT;
            }
        }
        // The context is dropped either way, so later sends are refused by EncryptMessage.
        DropContext();
        return result;
    }
    default:
        return 0;
    }
}

// A single LocalFree suffices: the decryption area lies inside the same block as the record
// buffer.
void VNetSSLFraming::FreeBuffers()
{
    KeyedLock lock(&m_hContext, true);
    if (m_pRecordBuffer)
        LocalFree(m_pRecordBuffer);
    m_pRecordBuffer = nullptr;
    m_pDecryption = nullptr;
    m_nDecryptionCapacity = 0;
    m_nDecryptionFill = 0;
    m_pLeftover = nullptr;
    m_nLeftover = 0;
}

void VNetSSLFraming::DropContext()
{
    KeyedLock lock(&m_hContext, true);
    if (HasContext() && g_pSecurityInterface)
        g_pSecurityInterface->DeleteSecurityContext(&m_hContext);
    // The sentinel is restored even when nothing was deleted, so a second call deletes nothing.
    m_hContext.dwLower = m_hContext.dwUpper = static_cast<ULONG_PTR>(-1);
}

void VNetSSLFraming::DeleteContext()
{
    FreeBuffers();
    DropContext();
}

// Tries a graceful close first, then releases buffers and context whatever its result.
void VNetSSLFraming::Stop()
{
    StopTLS();
    DeleteContext();
}
