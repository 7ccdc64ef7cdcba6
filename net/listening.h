#ifndef NET_LISTENING_H
#define NET_LISTENING_H

#include "net/framing.h"
#include "net/sync.h"
#include "net/tcpcon.h"
#include "net/unknown.h"

#include <windows.h>
#include <winsock2.h>

#include <list>

// The listening side: a listening socket with its accept thread, and connections carried
// by the socket servers of an I/O-completion-port kit. The start of the listening side is
// not part of this library; what is here is what the network instance and the framing need
// of it, above all for its teardown. An instance that never listens keeps all of it null.

// The listening socket and its accept thread. The start of the listening side makes the
// socket, the stop event and the thread, and gives the thread the stop event and the socket
// by value: the thread must not reach this object, which the network instance deletes on
// exit even when the thread had to be given up.
class ListenSock
{
public:
    ListenSock();
    // Closes what Close has not, except a stop event that a given-up thread may still use.
    virtual ~ListenSock();

    ListenSock(const ListenSock&) = delete;
    ListenSock& operator=(const ListenSock&) = delete;

    // Sets the stop event and waits for the accept thread, at most m_dwThreadEndTimeout. A
    // thread that does not end in time is given up, never terminated: it runs on, and the
    // stop event stays open and set for it. Then closes the socket and the thread handle. 1.
    virtual int Close();

    // Null when there is no accept thread.
    HANDLE m_hAcceptThread;
    HANDLE m_hStopEvent;
    // INVALID_SOCKET when there is none.
    SOCKET m_socket;
    // How long Close waits for the accept thread (10000 ms).
    DWORD m_dwThreadEndTimeout;
};

// One socket server of the kit.
class SocketServer
{
public:
    virtual ~SocketServer() = default;
    // Returns once the server has stopped.
    virtual void WaitForShutdownToComplete() = 0;
    // Frees the server's sockets, the pooled ones too.
    virtual void ReleaseSockets() = 0;
};

// The kit's worker threads.
class WorkerThreadPool
{
public:
    virtual ~WorkerThreadPool() = default;
    // Returns once every worker thread has ended by itself; no limit, nothing forced.
    virtual void WaitForShutdownToComplete() = 0;
};

// A holder that the kit's sockets and I/O buffers carry for an object of this library: the
// object with one reference, and a companion value.
class ObjectRef
{
public:
    ObjectRef() : m_pObject(nullptr), m_dwValue(0) {}

    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;

    // Clears the value and gives the object's reference back; the count the object is
    // left with (0 when it was destroyed or there was none).
    LONG Reset();

    VUnknown* m_pObject;
    DWORD m_dwValue;
};

// The kit's own part of its sockets and I/O buffers, a node of its lists; torn down after
// the library's part.
class KitNode
{
public:
    virtual ~KitNode() = default;
};

// An I/O buffer of the kit, with the holder the library keeps in it.
class KitIoBuffer : public KitNode
{
public:
    KitIoBuffer() = default;
    // Gives the held object back.
    ~KitIoBuffer() override;

    ObjectRef m_ref;
};

// A socket of the kit, with what the library keeps in it. Counted with interlocked
// operations; the last Release frees it, as the kit does.
class KitSocket : public KitNode
{
public:
    KitSocket();
    // Frees its I/O buffers, then gives back the objects of the third, second and first
    // holder, in that order.
    ~KitSocket() override;

    KitSocket(const KitSocket&) = delete;
    KitSocket& operator=(const KitSocket&) = delete;

    LONG AddRef();
    LONG Release();

    ObjectRef m_refs[3];
    VCriticalSection m_csSocket;
    // Owned by the socket.
    std::list<KitIoBuffer*> m_listBuffers;
    volatile LONG m_lRefCount;
    // The framing mode of the connection's framing.
    volatile LONG m_nFramingMode;
};

// A connection that runs on a socket of the kit.
class VNetSocketServerCon : public VNetCon, public VNetConFramingMode
{
public:
    // Holds a reference of its own to socket (may be null).
    VNetSocketServerCon(VNet* owner, KitSocket* socket);
    ~VNetSocketServerCon() override;

    // The kit socket with a reference for the caller, who gives it back with its Release;
    // null when there is none.
    KitSocket* GetSocket();
    // Keeps the socket's copy of the framing mode up to date.
    void SetFramingMode(int mode) override;

private:
    VCriticalSection m_csSocket;
    KitSocket* m_pSocket;
};

#endif
