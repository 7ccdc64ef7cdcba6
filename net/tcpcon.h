#ifndef NET_TCPCON_H
#define NET_TCPCON_H

#include "net/connection.h"
#include "net/net.h"
#include "net/notify.h"
#include "net/owner_link.h"
#include "net/sync.h"
#include "net/thread_gate.h"

#include <windows.h>
#include <winsock2.h>

#include <list>
#include <string>

// The notification object that runs a proxy's handshake on a connection before its
// framing takes over (Connect with flags bit 0). It starts on OnConnected; when it has
// finished it has installed the framing on success (InstallFraming), stores its result and
// sets its completion event. It finishes at the latest on OnDisconnected: Connect stops
// waiting once the connection's I/O thread has ended.
class VNetProxyHandshake : public VNetNotify
{
public:
    virtual void SetTarget(const wchar_t* host, int port) = 0;
    // Manual-reset; set once the handshake has finished.
    virtual HANDLE GetCompletionEvent() = 0;
    // 0, or the WinSock code the handshake ended with.
    virtual int GetResult() = 0;
};

// Makes the handshake object of a connection through a proxy, or null.
typedef VNetProxyHandshake* (*VNetProxyFactory)();
// Installs the maker of proxy handshakes (SOCKS5 unless replaced) and returns the one it
// replaces; without one, connecting through a proxy fails.
VNetProxyFactory SetProxyHandshakeFactory(VNetProxyFactory factory);

// One TCP connection with two threads: the I/O thread waits on the socket's network events
// and the send queue, writes queued blocks and reads incoming bytes into blocks; the
// receiver thread hands those blocks, in order, to the notification object.
//
// The socket has one owner at a time: the thread in Connect or AttachSocket until the I/O
// thread has set itself up, then the I/O thread, which closes it as it leaves. Disconnect
// only signals, so no thread ever uses a socket handle that someone else has closed.
class VNetCon : public VNetConInterface
{
public:
    // The owner gives the connection its registry, its factory and its settings.
    explicit VNetCon(VNet* owner);
    ~VNetCon() override;

    void Flush() override;
    int Start() override;
    int AttachSocket(SOCKET socket, const wchar_t* peerName, int peerPort) override;
    int Connect(const wchar_t* host, int port, DWORD_PTR userParam, const wchar_t* proxyHost, int proxyPort,
                DWORD flags) override;
    int Disconnect() override;
    int Send(VNetMessageOut* block) override;
    VNetMessageOut* PopOutgoing() override;
    void ProcessReceived() override;
    void QueueReceived(VNetMessage* block) override;
    bool IsMessageMode() override;
    void SetNotify(VNetNotify* notify) override;
    int InstallFraming() override;
    VNetNotify* GetNotify() override;
    int WaitForRelease() override;
    void OnSocketClosed() override;
    void OnSocketConnected() override;

    // The block the I/O thread queues for bytes it has read; null when it cannot be made,
    // which ends the connection.
    virtual VNetMessage* NewReceivedBlock(const BYTE* data, int length);

    // Whether the I/O thread set itself up and so owns the creation reference; until then
    // the creator does.
    bool IoThreadOwnsCreationReference() const { return m_bIoOwnsCreationReference; }

    // The owner lets go of a connection it no longer waits for: out of its registry, and no
    // later call of the connection reaches it.
    void DetachOwner();

    // Gives up the threads: they run on, but reach the owner no more, nor the notification
    // object from their next step on. Waits for that step of a thread that has not let go of
    // the object, at most m_dwThreadEndTimeout. A waiting disconnect does this after its
    // threads' grace, and a thread that stayed inside one handler all through it is not
    // waited for; the exit's sweep does it, with no grace, to a connection that outlasted
    // its wait (its Connect still under way), and waits for a thread stuck in a handler too.
    void Abandon();

private:
    static unsigned __stdcall SenderThreadFunc(void* argument);
    static unsigned __stdcall ReceiverThreadFunc(void* argument);

    void RunIo();
    // Waits on the events and serves the socket; true when the socket ended the connection
    // (the peer closed it, a write failed, or a read could not be kept).
    bool ServeSocket(SOCKET socket, WSAEVENT socketEvent, VNetMessageOut*& held);
    // Writes the held block and the queued ones after it until the socket would block;
    // false on a write error.
    bool SendHeld(SOCKET socket, VNetMessageOut*& held);
    bool ReadOnce(SOCKET socket);
    void ReadRest(SOCKET socket);
    bool QueueBytes(const BYTE* data, int length);
    void RunReceiver();

    int ConnectSocket(SOCKET socket, const sockaddr_in& address);
    int ConnectThroughProxy(const wchar_t* host, int port, DWORD_PTR userParam);
    int FailConnect(int code);
    // 0 once started, or -1 with the connection closed when the exit has given it up or
    // cut it off meanwhile.
    int StillOwned();
    void StopReceiver();
    // After a failed start: the notification object lets go of this connection too.
    void ReleaseNotify();
    void CloseOwnedSocket();
    // Whether this connection still reaches its owner: not detached, the link not cut.
    bool ReachesOwner();
    // Drops the blocks waiting to be sent, giving each up.
    void FlushOutgoing();
    void FlushReceived();
    // The notification object with a reference, the calling thread entered into it; null
    // when there is none or the thread has been given up.
    VNetNotify* EnterNotify();
    // Calls operation with the notification object, if there is one, and drops the
    // reference to it; false when the thread was given up inside, and must leave the
    // object alone from then on.
    template <class Operation> bool Notify(Operation operation);

    bool EventsReady() const;
    std::string PeerNameA() const;

    // The owner, reached only through the link and only until DetachOwner.
    template <typename... Args> void TraceNet(const char* component, const char* format, Args... args)
    {
        VNetOwnerLink::Scope owner(m_pOwner);
        if (owner && !m_bDetached)
            owner->Trace(component, format, args...);
    }
    void OwnerAddConnection();
    void OwnerRemoveConnection();
    void OwnerAddConnected();
    void OwnerRemoveConnected();
    VNetNotify* OwnerCreateFraming();

    HANDLE m_hSenderThread;
    HANDLE m_hReceiverThread;
    volatile LONG m_bConnected;
    std::list<VNetMessageOut*> m_listSendQueue;
    VCriticalSection m_csSendQueue;
    std::list<VNetMessage*> m_listReceiveQueue;
    VCriticalSection m_csReceiveQueue;
    WSAEVENT m_hEventSendQueue;
    WSAEVENT m_hEventReceiveQueue;
    int m_nSetupError;
    SOCKET m_socket;
    // The way to the owner, held with a reference; changed only under its scope.
    VNetOwnerLink* m_pOwner;
    bool m_bDetached;
    VNetNotify* m_pNotify;
    VCriticalSection m_csNotify;
    wchar_t m_szPeerHost[512];
    int m_nPeerPort;
    DWORD_PTR m_pUserParam;
    wchar_t m_szLocalAddress[512];
    int m_nLocalPort;
    HANDLE m_hEventStartup;
    WSAEVENT m_hEventThreadShutdown;
    // The connection's own handle on the owner's shutdown event (or on one that is never set).
    WSAEVENT m_hEventGlobalShutdown;
    DWORD m_dwThreadEndTimeout;
    DWORD m_dwProxyTimeout;
    volatile bool m_bIoOwnsCreationReference;
    // The socket ended the connection: the receiver delivers what is queued before it ends.
    volatile LONG m_bDrainOnClose;
    // Where each thread stands towards the notification object; each is bound to its own.
    VNetThreadStand m_ioStand;
    VNetThreadStand m_receiverStand;
};

#endif
