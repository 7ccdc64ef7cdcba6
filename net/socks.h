#ifndef NET_SOCKS_H
#define NET_SOCKS_H

#include "net/tcpcon.h"

#include <windows.h>

#include <string>

// The SOCKS5 handshake (RFC 1928) that a connection through a proxy runs before its
// framing takes over: no authentication, then CONNECT to the target by domain name.
class VNetSocks : public VNetProxyHandshake
{
public:
    VNetSocks();
    ~VNetSocks() override;

    // The maker that Connect uses for connections through a proxy.
    static VNetProxyHandshake* Create();

    void OnReceive(const BYTE* data, int length) override;
    void OnConnected() override;
    void OnDisconnected() override;

    void SetTarget(const wchar_t* host, int port) override;
    HANDLE GetCompletionEvent() override { return m_hEventDone; }
    int GetResult() override { return m_nResult; }

    // Longest target name the request can carry, in ANSI bytes.
    static const int kMaxTargetName = 255;

    enum State
    {
        StateFinished = 0,
        StateCreated = 1,
        StateGreeted = 2,
        StateRequested = 3
    };

private:
    // Ends the handshake (state 0) and installs the framing on success; the first result
    // is the one that stays.
    void Finish(int result);
    void SendGreeting();
    void SendConnectRequest();
    // Hands bytes to the connection without waiting, as the framing does without a
    // filter: -1 no connection or no memory, else SendBlock's result.
    int SendRaw(const BYTE* data, int length);

    BYTE m_receive[1000];
    DWORD m_nCount;
    volatile LONG m_nState;
    std::wstring m_strTargetHost;
    int m_nTargetPort;
    volatile LONG m_nResult;
    HANDLE m_hEventDone;
    volatile LONG m_bFinished;
    // The target in the ANSI code page, or empty with m_bTargetFits false.
    std::string m_strTargetAnsi;
    bool m_bTargetFits;
};

#endif
