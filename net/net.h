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
class VNet
{
public:
    VNet();
    // Detaches the connections that are still registered; closes none of them.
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
    // failure of the instance, else the connection's code (11001 host not found, a WinSock
    // code of connect, ...). The connection lives on by its own threads.
    int Connect(const wchar_t* host, int port, DWORD_PTR userParam, const wchar_t* proxyHost, int proxyPort,
                DWORD flags);

    // Closes one connection, or all of them when connection is null; with wait, waits for
    // their threads, each for at most m_dwThreadEndTimeout and a little more. 0.
    int Disconnect(VNetCon* connection, bool wait, VNetProgress* progress);

    // Sets the shutdown event, closes the listening side and every connection, waits for
    // them and closes the event. 0.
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
    // Waits until no connection object exists, at most timeout ms; true when none is left.
    bool WaitForNoConnections(DWORD timeout);
    // The registered connections that are not being destroyed, each with a reference.
    std::list<VNetCon*> SnapshotConnections();
    void DetachAll();
    void StopListening();

    VCriticalSection m_csConnections;
    std::list<VNetCon*> m_listConnections;
    VCriticalSection m_csConnected;
    std::list<VNetCon*> m_listConnected;
    // Guards the event handle against VNetExit closing it while a connection copies it.
    VCriticalSection m_csShutdownEvent;
    WSAEVENT m_hEventGlobalShutdown;
};

#endif
