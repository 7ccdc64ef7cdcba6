#ifndef NET_NET_H
#define NET_NET_H

#include "net/sync.h"

#include <windows.h>
#include <winsock2.h>

#include <list>

class ListenSock;
class SocketServer;
class VNetCon;
class VNetNotify;
class VNetOwnerLink;
class VUnknown;
class WorkerThreadPool;

// Told once per connection while Disconnect of all connections works through them.
class VNetProgress
{
public:
    virtual ~VNetProgress() = default;
    virtual void Step(int value) = 0;
};

// The network instance: makes outgoing connections, keeps a registry of every connection
// object and of the running ones, hands each new connection its notification object
// (CreateFraming), closes connections and shuts everything down at exit. A program derives
// from it and implements CreateFraming.
//
// Connections reach the instance only through its owner link, which VNetExit cuts as it
// ends: once VNetExit has returned, nothing the library runs touches the instance again,
// nor a notification object it handed out, provided each thread it gave up and waited for
// took its next step within that wait (one thread-end time-out); and the owner may destroy
// both at once, even while a Connect that began earlier is still running on another
// thread. This holds only when VNetExit has returned before the instance is destroyed:
// ~VNet runs after the derived class is gone, and with it whatever CreateFraming handed
// out of it (in the monitor the dialog itself), too late to wait for or give up a thread
// inside it.
class VNet
{
public:
    VNet();
    // Cuts the connections off, in case VNetExit was not called; closes and waits for none
    // of them, and protects nothing the derived class handed out (see above).
    virtual ~VNet();

    VNet(const VNet&) = delete;
    VNet& operator=(const VNet&) = delete;

    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    // The library's trace hook: component, printf-style format and its arguments. Silent
    // unless a derived class overrides it.
    virtual void Trace(const char* component, const char* format, ...);
    // The notification object for a new connection, with one reference that passes to it.
    virtual VNetNotify* CreateFraming() = 0;
    virtual void Reserved4(DWORD) {}

    // 0 when the shutdown event exists (now or already), -1 before WinSock is started,
    // -3 when it cannot be made.
    int CreateShutdownEvent();

    // Opens a connection; flags bit 0 goes through a SOCKS5 proxy. 0 when it is up, -1 for a
    // failure of the instance or once VNetExit has begun, else the connection's code (11001
    // host not found, a WinSock code of connect, ...). The connection lives on by its own
    // threads. A call still running when VNetExit cuts the instance off fails, reaching
    // neither the instance nor its notification object again.
    int Connect(const wchar_t* host, int port, DWORD_PTR userParam, const wchar_t* proxyHost, int proxyPort,
                DWORD flags);

    // Closes one connection, or all of them when connection is null; with wait, waits for
    // their threads, each connection for at most m_dwThreadEndTimeout and 200 ms of grace,
    // and up to one m_dwThreadEndTimeout more for a thread it gives up unless that stayed in
    // one notification all through the grace; for all of them, then up to one
    // m_dwThreadEndTimeout for connections still being made. 0.
    int Disconnect(VNetCon* connection, bool wait, VNetProgress* progress);

    // Refuses new connections for good, sets the shutdown event, closes the listening side
    // and every connection, waits for them and closes the event; then gives up and cuts off
    // whatever still runs: threads stuck in a notification, a Connect stuck in the name
    // lookup or still starting its threads. Call it before the instance is destroyed. 0.
    // Bounded, T being m_dwThreadEndTimeout: each connection whose threads hang costs T and
    // 200 ms of grace, and up to T more for a thread it gives up unless that stayed in one
    // notification all through the grace; then up to T waiting for no connections, and for
    // each connection still registered after that (its Connect under way) up to T more for a
    // thread that has not let go, even one stuck in a notification: that sweep gives no
    // grace.
    int VNetExit(VNetProgress* progress);

    // The registry, kept by the connections themselves.
    void AddConnection(VNetCon* connection);
    void RemoveConnection(VNetCon* connection);
    void AddConnected(VNetCon* connection);
    void RemoveConnected(VNetCon* connection);

    // Connection objects that exist.
    size_t GetConnectionCount();

    // A handle of the connection's own on the shutdown event, or null when there is none.
    HANDLE DuplicateShutdownEvent();

    // The link through which this instance's connections reach it.
    VNetOwnerLink* OwnerLink() const { return m_pLink; }

    // How long a waiting disconnect gives a connection's threads to end (10000 ms) before
    // they are abandoned, and how long Connect waits for a proxy's handshake (60000 ms).
    // Read by each connection when it is made.
    DWORD m_dwThreadEndTimeout;
    DWORD m_dwProxyTimeout;

    // 1 while VNetExit runs.
    volatile LONG m_bExiting;
    // Connections whose I/O thread runs; read without a lock.
    volatile LONG m_lConnectedCount;

protected:
    // The listening side; null unless one was set up.
    ListenSock* m_pListenSock;
    SocketServer* m_pSocketServers[2];
    VUnknown* m_pServerObject;
    WorkerThreadPool* m_pThreadPool;

private:
    // A new connection object and a reference to the link, made while the link holds the
    // instance; null once VNetExit has begun or when it cannot be made.
    VNetCon* NewConnection(VNetOwnerLink*& link);
    // The part of Connect that may outlast the instance: it reaches it only through link,
    // whose reference it takes over.
    static int RunConnect(VNetOwnerLink* link, VNetCon* connection, const wchar_t* host, int port,
                          DWORD_PTR userParam, const wchar_t* proxyHost, int proxyPort, DWORD flags);
    // Disconnects one connection and, with wait, waits for its threads.
    static void DisconnectOne(VNetCon* connection, bool wait);
    void TraceDisconnect(VNetCon* connection, bool wait);
    // Waits until no connection object exists, at most timeout ms; true when none is left.
    bool WaitForNoConnections(DWORD timeout);
    // The registered connections that are not being destroyed, each with a reference.
    std::list<VNetCon*> SnapshotConnections();
    // Gives up every connection still registered, each thread where it stands.
    void GiveUpRemaining();
    // Cuts the link and forgets every registered connection: none reaches the instance again.
    void CutOff();
    void StopListening();

    VCriticalSection m_csConnections;
    std::list<VNetCon*> m_listConnections;
    VCriticalSection m_csConnected;
    std::list<VNetCon*> m_listConnected;
    // Guards the event handle against VNetExit closing it while a connection copies it.
    VCriticalSection m_csShutdownEvent;
    WSAEVENT m_hEventGlobalShutdown;
    VNetOwnerLink* m_pLink;
    // Set, with the link held, when VNetExit begins: from then on Connect makes nothing.
    bool m_bClosed;
};

#endif
