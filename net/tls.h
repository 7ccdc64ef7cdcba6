#ifndef NET_TLS_H
#define NET_TLS_H

#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include "net/framing.h"
#include "net/lockpool.h"

#include <windows.h>

#include <schannel.h>
#include <security.h>

#include <string>

// The process's SSPI dispatch table, through which the TLS filter reaches Schannel; set by
// the start of TLS, null until then.
extern PSecurityFunctionTableW g_pSecurityInterface;

enum TlsState
{
    TlsClosed = 0,
    TlsHandshaking = 1,
    TlsEstablished = 2,
    TlsClosing = 3,
    TlsFailed = 4
};

// The TLS client filter of a framing, over Schannel: it takes the server's handshake
// messages once the start of TLS has sent the first one, encrypts what the framing sends,
// decrypts what it receives, and closes the session when the connection ends.
//
// Nothing passes it in the clear: application data is sent only encrypted (state 2) and
// refused otherwise, received bytes reach the framing only decrypted, and the filter's own
// messages go out through SendToken.
//
// The start of TLS (not part of this library) makes the filter for a framing, sets the
// credentials and the server's name, installs it (SetFilter), sets the state to 1, creates
// the context with the first handshake message and sends it with SendToken, then waits on
// the handshake event: the state is then 2, or 4 when the handshake failed.
class VNetSSLFraming : public VNetFrameFilter
{
public:
    explicit VNetSSLFraming(VNetFraming* owner);
    ~VNetSSLFraming() override;

    // The keyed lock of the context handle, which EncryptMessage holds too.
    void LockSend() override;
    void UnlockSend() override;
    // 0, or -1 (nothing is sent) outside state 2 or when the encryption fails.
    int FilterSend(const BYTE*& data, int& length) override;
    void FilterReceive(const BYTE*& data, int& length) override;
    // StopTLS, then DeleteContext.
    void Stop() override;

    bool IsEstablished() const { return m_nState == TlsEstablished; }
    // Sends one of the filter's own messages as it is, waiting for its completion: the
    // framing's SendRaw result.
    int SendToken(const void* data, DWORD length);

    SECURITY_STATUS ProcessClientHandshake(const BYTE*& data, DWORD& length);
    // 0, ERROR_ALREADY_EXISTS, or a failure status.
    SECURITY_STATUS PrepareEncryptionBuffer();
    bool EncryptMessage(const BYTE*& data, DWORD& length);
    void DecryptMessage(const BYTE*& data, DWORD& length);
    SECURITY_STATUS InitiateTermination();
    // 0, WAIT_TIMEOUT or NTE_FAIL.
    LONG StopTLS();
    void FreeBuffers();
    void DeleteContext();

    static const DWORD kHandshakeBuffer = 65536;

    volatile LONG m_nState;
    CredHandle m_hCredentials;
    CtxtHandle m_hContext;
    VNetFraming* m_pOwner;
    // Manual-reset: the handshake has ended, well or not.
    HANDLE m_hEventHandshake;
    // Auto-reset: the server has answered the close request.
    HANDLE m_hEventClose;
    BYTE m_handshake[kHandshakeBuffer];
    DWORD m_nPending;
    SecPkgContext_StreamSizes m_sizes;
    BYTE* m_pRecordBuffer;
    BYTE* m_pDecryption;
    DWORD m_nDecryptionCapacity;
    DWORD m_nDecryptionFill;
    BYTE* m_pLeftover;
    DWORD m_nLeftover;
    // The server's name, which the security package checks its certificate against.
    std::wstring m_strTargetName;

private:
    bool HasContext() const;
    // Deletes the security context, if any, while no send is encrypting with it.
    void DropContext();
    SEC_WCHAR* TargetName();
    // Keeps pending handshake bytes; false (nothing kept) when they do not fit.
    bool KeepPending(const BYTE* bytes, DWORD count);

    // The pool's section of the context handle's address, for as long as the filter lives.
    PooledSection* m_pSendSection;
    // Set while the holder of the send lock sends one of the filter's own messages.
    bool m_bSendingToken;
};

#endif
