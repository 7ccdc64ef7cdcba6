#include "net/socks.h"

#include "net/connection.h"
#include "net/framing.h"

#include <new>

namespace {

const BYTE kVersion = 5;

// RFC 1928 reply codes and what Connect reports for them.
int ReplyResult(BYTE code)
{
    switch (code) {
    case 0:
        return 0;
    case 3:
        return WSAENETUNREACH;
    case 4:
        return WSAEHOSTUNREACH;
    case 6:
        return WSAETIMEDOUT;
    default:
        return WSAECONNREFUSED;
    }
}

} // namespace

VNetSocks::VNetSocks()
    : m_receive(), m_nCount(0), m_nState(StateCreated), m_nTargetPort(0), m_nResult(0),
      m_hEventDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_bFinished(0), m_bTargetFits(true)
{
}

VNetSocks::~VNetSocks()
{
    if (m_hEventDone)
        CloseHandle(m_hEventDone);
}

VNetProxyHandshake* VNetSocks::Create()
{
    VNetSocks* socks = new (std::nothrow) VNetSocks();
    if (socks && !socks->m_hEventDone) {
        Release(socks);
        socks = nullptr;
    }
    return socks;
}

void VNetSocks::SetTarget(const wchar_t* host, int port)
{
    m_strTargetHost = host ? host : L"";
    m_nTargetPort = port;
    // The request gives the name one length byte: a longer name is refused whole, never cut.
    m_strTargetAnsi.clear();
    int size = WideCharToMultiByte(CP_ACP, 0, m_strTargetHost.c_str(), -1, nullptr, 0, nullptr, nullptr);
    m_bTargetFits = size > 0 && size - 1 <= kMaxTargetName;
    if (!m_bTargetFits)
        return;
    m_strTargetAnsi.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_ACP, 0, m_strTargetHost.c_str(), -1, &m_strTargetAnsi[0], size, nullptr, nullptr);
    m_strTargetAnsi.resize(static_cast<size_t>(size - 1));
}

void VNetSocks::OnConnected()
{
    ZeroMemory(m_receive, sizeof(m_receive));
    m_nCount = 0;
    if (!m_bTargetFits) {
        // Nothing goes to the proxy for a target it could not be told.
        Finish(WSAENAMETOOLONG);
        return;
    }
    // Only queued here: the I/O thread writes it after this returns, so the answer cannot
    // arrive before the state says what it answers.
    SendGreeting();
    m_nState = StateGreeted;
}

void VNetSocks::OnDisconnected()
{
    Finish(WSAECONNREFUSED);
    SetConnection(nullptr);
}

void VNetSocks::OnReceive(const BYTE* data, int length)
{
    if (length < 0 || static_cast<DWORD>(length) >= sizeof(m_receive))
        return;
    if (m_nCount + length >= sizeof(m_receive))
        m_nCount = 0;
    memcpy(m_receive + m_nCount, data, static_cast<size_t>(length));
    m_nCount += length;

    switch (m_nState) {
    case StateGreeted:
        if (m_nCount < 2)
            return;
        // Version 5 and no authentication, or the proxy is refused.
        if (m_receive[0] != kVersion || m_receive[1] != 0) {
            Finish(WSAECONNREFUSED);
        } else {
            m_nState = StateRequested;
            SendConnectRequest();
        }
        m_nCount = 0;
        break;
    case StateRequested:
        if (m_nCount < 4 || m_receive[0] != kVersion)
            return;
        Finish(ReplyResult(m_receive[1]));
        break;
    default:
        break;
    }
}

void VNetSocks::Finish(int result)
{
    m_nState = StateFinished;
    // A proxy that closes right after its reply must not turn that reply into another
    // result while Connect is about to read it.
    if (InterlockedExchange(&m_bFinished, 1))
        return;
    if (result == 0) {
        VNetConInterface* connection = GetConnection();
        if (connection) {
            connection->InstallFraming();
            Release(connection);
        }
        SetConnection(nullptr);
    }
    m_nResult = result;
    SetEvent(m_hEventDone);
}

void VNetSocks::SendGreeting()
{
    const BYTE greeting[] = {kVersion, 1, 0};
    SendRaw(greeting, sizeof(greeting));
}

void VNetSocks::SendConnectRequest()
{
    BYTE request[7 + kMaxTargetName];
    const size_t nameLength = m_strTargetAnsi.size();
    request[0] = kVersion;
    request[1] = 1;
    request[2] = 0;
    request[3] = 3;
    request[4] = static_cast<BYTE>(nameLength);
    memcpy(request + 5, m_strTargetAnsi.data(), nameLength);
    request[5 + nameLength] = static_cast<BYTE>(m_nTargetPort >> 8);
    request[6 + nameLength] = static_cast<BYTE>(m_nTargetPort);
    SendRaw(request, static_cast<int>(7 + nameLength));
}

int VNetSocks::SendRaw(const BYTE* data, int length)
{
    VNetConInterface* connection = GetConnection();
    if (!connection)
        return -1;
    int result = SendBlock(connection, data, length, false, 0, nullptr);
    Release(connection);
    return result;
}
