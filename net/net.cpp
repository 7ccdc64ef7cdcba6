#include "net/net.h"

#include "net/listening.h"
#include "net/owner_link.h"
#include "net/tcpcon.h"
#include "net/unknown.h"
#include "net/winsock.h"

#include <algorithm>
#include <new>

namespace {

const DWORD kDefaultThreadEndTimeout = 10000;
const DWORD kDefaultProxyTimeout = 60000;
// How often a waiting Disconnect of all connections looks at the registry.
const DWORD kRegistryPollMs = 10;

// Adds a reference unless the last one is already gone: an object whose count reached 0
// is being destroyed and only waits for the registry lock to take itself out.
bool AddRefIfAlive(VUnknown* object)
{
    if (!InterlockedPolicy::Instance().IsInterlocked()) {
        if (object->m_lRefCount <= 0)
            return false;
        ++object->m_lRefCount;
        return true;
    }
    for (;;) {
        LONG count = object->m_lRefCount;
        if (count <= 0)
            return false;
        if (InterlockedCompareExchange(&object->m_lRefCount, count + 1, count) == count)
            return true;
    }
}

} // namespace

VNet::VNet()
    : m_dwThreadEndTimeout(kDefaultThreadEndTimeout), m_dwProxyTimeout(kDefaultProxyTimeout), m_bExiting(0),
      m_lConnectedCount(0), m_pListenSock(nullptr), m_pSocketServers(), m_pServerObject(nullptr),
      m_pThreadPool(nullptr), m_hEventGlobalShutdown(nullptr), m_pLink(new VNetOwnerLink(this)),
      m_bClosed(false)
{
}

VNet::~VNet()
{
    CutOff();
    Release(m_pLink);
}

void VNet::Trace(const char*, const char*, ...) {}

int VNet::CreateShutdownEvent()
{
    if (!IsWinsockStarted())
        return -1;
    ScopedLock lock(m_csShutdownEvent);
    if (m_hEventGlobalShutdown)
        return 0;
    WSAEVENT event = WSACreateEvent();
    if (event == WSA_INVALID_EVENT)
        return -3;
    m_hEventGlobalShutdown = event;
    return 0;
}

HANDLE VNet::DuplicateShutdownEvent()
{
    ScopedLock lock(m_csShutdownEvent);
    HANDLE copy = nullptr;
    if (m_hEventGlobalShutdown)
        DuplicateHandle(GetCurrentProcess(), m_hEventGlobalShutdown, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return copy;
}

int VNet::Connect(const wchar_t* host, int port, DWORD_PTR userParam, const wchar_t* proxyHost, int proxyPort,
                  DWORD flags)
{
    VNetOwnerLink* link = nullptr;
    VNetCon* connection = NewConnection(link);
    if (!connection)
        return -1;
    // From here on the instance may be cut off and freed: nothing below touches it.
    return RunConnect(link, connection, host, port, userParam, proxyHost, proxyPort, flags);
}

VNetCon* VNet::NewConnection(VNetOwnerLink*& link)
{
    VNetOwnerLink::Scope reach(m_pLink);
    if (!reach || m_bClosed || CreateShutdownEvent() != 0)
        return nullptr;
    VNetCon* connection = new (std::nothrow) VNetCon(this);
    if (connection) {
        AddRef(m_pLink);
        link = m_pLink;
    }
    return connection;
}

int VNet::RunConnect(VNetOwnerLink* link, VNetCon* connection, const wchar_t* host, int port,
                     DWORD_PTR userParam, const wchar_t* proxyHost, int proxyPort, DWORD flags)
{
    AddRef(connection);
    int result = connection->Connect(host, port, userParam, proxyHost, proxyPort, flags);
    if (result != 0) {
        {
            VNetOwnerLink::Scope reach(link);
            if (reach)
                reach->TraceDisconnect(connection, true);
        }
        DisconnectOne(connection, true);
        if (!connection->IoThreadOwnsCreationReference())
            Release(connection);
    }
    Release(connection);
    Release(link);
    return result;
}

void VNet::DisconnectOne(VNetCon* connection, bool wait)
{
    AddRef(connection);
    connection->Disconnect();
    if (wait)
        connection->WaitForRelease();
    Release(connection);
}

void VNet::TraceDisconnect(VNetCon* connection, bool wait)
{
    Trace("VNet", "VNet::Disconnect called Connection %p Wait %s", static_cast<void*>(connection),
          wait ? "TRUE" : "FALSE");
}

int VNet::Disconnect(VNetCon* connection, bool wait, VNetProgress* progress)
{
    TraceDisconnect(connection, wait);
    if (connection) {
        DisconnectOne(connection, wait);
        return 0;
    }

    std::list<VNetCon*> snapshot = SnapshotConnections();
    Trace("VNet", "VNet::Disconnect TreadList Contains %d Entries", static_cast<int>(snapshot.size()));
    while (!snapshot.empty()) {
        VNetCon* next = snapshot.front();
        snapshot.pop_front();
        DisconnectOne(next, wait);
        if (progress)
            progress->Step(0);
        Release(next);
    }
    // Connections whose threads ended are gone at once; one that is still being made on
    // another thread gets the same time as a connection's threads.
    if (wait)
        WaitForNoConnections(m_dwThreadEndTimeout);
    return 0;
}

int VNet::VNetExit(VNetProgress* progress)
{
    if (InterlockedExchange(&m_bExiting, 1)) {
        Trace("VNet", "VNetExit Called a second time");
        return 0;
    }
    {
        // A Connect that is making its connection right now finishes that first, so the
        // disconnect below sees it.
        VNetOwnerLink::Scope hold(m_pLink);
        m_bClosed = true;
    }
    WSAEVENT event;
    {
        ScopedLock lock(m_csShutdownEvent);
        event = m_hEventGlobalShutdown;
        if (event)
            WSASetEvent(event);
    }
    if (m_pListenSock) {
        Trace("VNet", "VNetExit Calling ListenSock Close");
        m_pListenSock->Close();
        delete m_pListenSock;
        m_pListenSock = nullptr;
    }
    if (m_pServerObject) {
        Release(m_pServerObject);
        m_pServerObject = nullptr;
    }
    if (event) {
        Trace("VNet", "VNetExit Disconnecting all connections");
        Disconnect(nullptr, true, progress);
        // Each connection waits on a handle of its own, so closing ours takes nothing from
        // a thread that was given up.
        ScopedLock lock(m_csShutdownEvent);
        WSACloseEvent(m_hEventGlobalShutdown);
        m_hEventGlobalShutdown = nullptr;
    }
    StopListening();
    // Whatever did not end in time (threads stuck in a notification, a Connect stuck in the
    // name lookup or still starting its threads) runs on without reaching this instance or
    // its notification object, so its owner may free them.
    GiveUpRemaining();
    CutOff();
    InterlockedExchange(&m_bExiting, 0);
    return 0;
}

void VNet::GiveUpRemaining()
{
    for (VNetCon* connection : SnapshotConnections()) {
        connection->Abandon();
        Release(connection);
    }
}

void VNet::StopListening()
{
    for (SocketServer* server : m_pSocketServers) {
        if (server)
            server->WaitForShutdownToComplete();
    }
    if (m_pThreadPool)
        m_pThreadPool->WaitForShutdownToComplete();
    for (SocketServer*& server : m_pSocketServers) {
        if (!server)
            continue;
        server->ReleaseSockets();
        delete server;
        server = nullptr;
    }
    delete m_pThreadPool;
    m_pThreadPool = nullptr;
}

void VNet::AddConnection(VNetCon* connection)
{
    ScopedLock lock(m_csConnections);
    m_listConnections.push_back(connection);
}

void VNet::RemoveConnection(VNetCon* connection)
{
    ScopedLock lock(m_csConnections);
    auto found = std::find(m_listConnections.begin(), m_listConnections.end(), connection);
    if (found != m_listConnections.end())
        m_listConnections.erase(found);
}

void VNet::AddConnected(VNetCon* connection)
{
    {
        ScopedLock lock(m_csConnected);
        m_listConnected.push_back(connection);
    }
    InterlockedIncrement(&m_lConnectedCount);
}

void VNet::RemoveConnected(VNetCon* connection)
{
    bool removed = false;
    {
        ScopedLock lock(m_csConnected);
        auto found = std::find(m_listConnected.begin(), m_listConnected.end(), connection);
        if (found != m_listConnected.end()) {
            m_listConnected.erase(found);
            removed = true;
        }
    }
    if (removed)
        InterlockedDecrement(&m_lConnectedCount);
}

size_t VNet::GetConnectionCount()
{
    ScopedLock lock(m_csConnections);
    return m_listConnections.size();
}

bool VNet::WaitForNoConnections(DWORD timeout)
{
    DWORD start = GetTickCount();
    while (GetConnectionCount() != 0) {
        if (GetTickCount() - start >= timeout)
            return false;
        Sleep(kRegistryPollMs);
    }
    return true;
}

std::list<VNetCon*> VNet::SnapshotConnections()
{
    std::list<VNetCon*> snapshot;
    ScopedLock lock(m_csConnections);
    for (VNetCon* connection : m_listConnections) {
        if (AddRefIfAlive(connection))
            snapshot.push_back(connection);
    }
    return snapshot;
}

void VNet::CutOff()
{
    // A connection that is taking itself out of the registry right now holds the link, so
    // the cut waits for it; the entries left belong to connections that can no longer do so.
    m_pLink->Cut();
    {
        ScopedLock lock(m_csConnections);
        m_listConnections.clear();
    }
    LONG running;
    {
        ScopedLock lock(m_csConnected);
        running = static_cast<LONG>(m_listConnected.size());
        m_listConnected.clear();
    }
    InterlockedExchangeAdd(&m_lConnectedCount, -running);
}
