#include "net/notify.h"

#include "net/connection.h"

namespace {

// Notify objects may be made on several threads (a connection through a proxy makes its
// own), so the instance numbers are taken atomically.
volatile LONG g_lNotifyInstances = 0;

} // namespace

VNetNotify::VNetNotify()
    : m_lInstance(InterlockedExchangeAdd(&g_lNotifyInstances, 1)), m_pUserParam(0), m_szPeerHost(),
      m_nPeerPort(0), m_szLocalAddress(), m_nLocalPort(0), m_pConnection(nullptr)
{
}

// The connection must have been given back (SetConnection with null) before the last
// reference goes.
VNetNotify::~VNetNotify() = default;

void VNetNotify::OnReceive(const BYTE*, int) {}

void VNetNotify::OnAttach() {}

void VNetNotify::OnMessage(const BYTE*, int) {}

void VNetNotify::OnConnected() {}

void VNetNotify::OnCall(DWORD, VNetCallParams&) {}

void VNetNotify::OnRequest(DWORD, VNetCallParams&, VNetCallParams&) {}

void VNetNotify::OnDisconnected() {}

VNetConInterface* VNetNotify::GetConnection()
{
    ScopedLock lock(m_csConnection);
    if (m_pConnection)
        AddRef(m_pConnection);
    return m_pConnection;
}

void VNetNotify::SetConnection(VNetConInterface* connection)
{
    // The new reference first: giving the same connection again must not free it.
    if (connection)
        AddRef(connection);
    ScopedLock lock(m_csConnection);
    if (m_pConnection)
        Release(m_pConnection);
    m_pConnection = connection;
}

bool VNetNotify::IsMessageMode()
{
    ScopedLock lock(m_csConnection);
    return m_pConnection && m_pConnection->IsMessageMode();
}
