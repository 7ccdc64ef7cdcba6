#include "net/tcpcon.h"

#include "net/net.h"
#include "net/platform.h"
#include "net/socks.h"
#include "net/thread_gate.h"

#include <process.h>

#include <new>

namespace {

// Largest piece handed to one WSASend, and the buffer of one read.
const DWORD kSendPiece = 25000;
const int kReceiveBlock = 20000;
// After the thread-end time-out, each thread gets this much more before it is given up.
const DWORD kThreadEndGrace = 100;
// How often a giving-up exit looks at a thread it waits for.
const DWORD kStepPollMs = 1;
// Longest host text, as ANSI bytes with the terminating zero, that goes to the resolver.
const int kHostBuffer = 500;

VNetProxyFactory g_pfnProxyFactory = &VNetSocks::Create;

const char* YesNo(bool value)
{
    return value ? "TRUE" : "FALSE";
}

// A port that a TCP address can carry; any other, cut to 16 bits, would name another port.
bool IsPort(int port)
{
    return port >= 1 && port <= 65535;
}

// A thread called off has neither taken its last step nor ended. The thread that gives it
// up is never waited for: its step comes only after the exit returns.
bool StillStepping(const VNetThreadStand& stand, HANDLE thread)
{
    return !stand.IsCallers() && !stand.HasLetGo() && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
}

HANDLE BeginSuspended(unsigned(__stdcall* body)(void*), void* argument)
{
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, argument, CREATE_SUSPENDED, nullptr));
}

} // namespace

VNetProxyFactory SetProxyHandshakeFactory(VNetProxyFactory factory)
{
    VNetProxyFactory previous = g_pfnProxyFactory;
    g_pfnProxyFactory = factory;
    return previous;
}

VNetCon::VNetCon(VNet* owner)
    : m_hSenderThread(nullptr), m_hReceiverThread(nullptr), m_bConnected(0),
      m_hEventSendQueue(WSACreateEvent()), m_hEventReceiveQueue(WSACreateEvent()), m_nSetupError(0),
      m_socket(0), m_pOwner(owner->OwnerLink()), m_bDetached(false), m_pNotify(nullptr), m_szPeerHost(),
      m_nPeerPort(0), m_pUserParam(0), m_szLocalAddress(), m_nLocalPort(0),
      m_hEventStartup(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_hEventThreadShutdown(WSACreateEvent()),
      m_hEventGlobalShutdown(owner->DuplicateShutdownEvent()),
      m_dwThreadEndTimeout(owner->m_dwThreadEndTimeout), m_dwProxyTimeout(owner->m_dwProxyTimeout),
      m_bIoOwnsCreationReference(false), m_bDrainOnClose(0)
{
    AddRef(m_pOwner);
    // The events exist from the start, so that a Disconnect at any moment is seen. Without
    // a shutdown event of the owner the threads wait on one that is never set.
    if (!m_hEventGlobalShutdown)
        m_hEventGlobalShutdown = WSACreateEvent();
}

VNetCon::~VNetCon()
{
    TraceNet("VNetCon::", "~VNetCon Inst: %p, Peer %s", static_cast<void*>(this), PeerNameA().c_str());
    OwnerRemoveConnection();
    Flush();
    for (HANDLE handle : {m_hSenderThread, m_hReceiverThread, m_hEventStartup}) {
        if (handle)
            CloseHandle(handle);
    }
    for (WSAEVENT event :
         {m_hEventThreadShutdown, m_hEventReceiveQueue, m_hEventSendQueue, m_hEventGlobalShutdown}) {
        if (event && event != WSA_INVALID_EVENT)
            WSACloseEvent(event);
    }
    CloseOwnedSocket();
    Release(m_pOwner);
}

bool VNetCon::EventsReady() const
{
    for (HANDLE event : {m_hEventSendQueue, m_hEventReceiveQueue, m_hEventStartup, m_hEventThreadShutdown,
                         m_hEventGlobalShutdown}) {
        if (!event || event == WSA_INVALID_EVENT)
            return false;
    }
    return true;
}

std::string VNetCon::PeerNameA() const
{
    char name[sizeof(m_szPeerHost) / sizeof(m_szPeerHost[0])];
    if (WideCharToMultiByte(CP_ACP, 0, m_szPeerHost, -1, name, sizeof(name), nullptr, nullptr) <= 0)
        name[0] = 0;
    name[sizeof(name) - 1] = 0;
    return name;
}

void VNetCon::OwnerAddConnection()
{
    VNetOwnerLink::Scope owner(m_pOwner);
    if (owner && !m_bDetached)
        owner->AddConnection(this);
}

void VNetCon::OwnerRemoveConnection()
{
    VNetOwnerLink::Scope owner(m_pOwner);
    if (owner && !m_bDetached)
        owner->RemoveConnection(this);
}

void VNetCon::OwnerAddConnected()
{
    VNetOwnerLink::Scope owner(m_pOwner);
    if (owner && !m_bDetached)
        owner->AddConnected(this);
}

void VNetCon::OwnerRemoveConnected()
{
    VNetOwnerLink::Scope owner(m_pOwner);
    if (owner && !m_bDetached)
        owner->RemoveConnected(this);
}

VNetNotify* VNetCon::OwnerCreateFraming()
{
    VNetOwnerLink::Scope owner(m_pOwner);
    return owner && !m_bDetached ? owner->CreateFraming() : nullptr;
}

bool VNetCon::ReachesOwner()
{
    VNetOwnerLink::Scope owner(m_pOwner);
    return owner && !m_bDetached;
}

void VNetCon::DetachOwner()
{
    VNetOwnerLink::Scope owner(m_pOwner);
    if (!owner || m_bDetached)
        return;
    m_bDetached = true;
    owner->RemoveConnected(this);
    owner->RemoveConnection(this);
}

int VNetCon::Connect(const wchar_t* host, int port, DWORD_PTR userParam, const wchar_t* proxyHost,
                     int proxyPort, DWORD flags)
{
    OwnerAddConnection();
    m_pUserParam = userParam;
    if (!EventsReady())
        return -1;
    // The target port also goes to the proxy in two bytes. Refused the way connect refuses
    // port 0, before anything is made.
    bool viaProxy = (flags & 1) != 0;
    if (!IsPort(port) || (viaProxy && !IsPort(proxyPort)))
        return WSAEADDRNOTAVAIL;
    SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (socket == INVALID_SOCKET)
        return WSAGetLastError();
    m_socket = socket;
    m_nPeerPort = port;

    const wchar_t* target = viaProxy ? proxyHost : host;
    // The resolver gets a checked, terminated ANSI text; one that does not fit or does not
    // convert cannot be a host name.
    char ansiHost[kHostBuffer];
    if (!target ||
        WideCharToMultiByte(CP_ACP, 0, target, -1, ansiHost, sizeof(ansiHost), nullptr, nullptr) <= 0)
        return FailConnect(WSAHOST_NOT_FOUND);
    ansiHost[sizeof(ansiHost) - 1] = 0;

    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(viaProxy ? proxyPort : port));
    address.sin_addr.s_addr = inet_addr(ansiHost);
    if (address.sin_addr.s_addr == INADDR_NONE) {
        hostent* entry = Platform().ResolveHost(ansiHost);
        if (!entry || entry->h_addrtype != AF_INET || entry->h_length != sizeof(address.sin_addr) ||
            !entry->h_addr_list[0])
            return FailConnect(WSAHOST_NOT_FOUND);
        memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof(address.sin_addr));
    }

    int error = ConnectSocket(socket, address);
    if (error != 0)
        return FailConnect(error);
    if (viaProxy)
        return ConnectThroughProxy(host, port, userParam);

    InstallFraming();
    if (Start() != 0) {
        FailConnect(-1);
        ReleaseNotify();
        return -1;
    }
    return StillOwned();
}

// OnConnected, or a proxy's handshake, outlasted the exit: a thread was given up in it, or
// the instance has cut the connection off. Its owner no longer has it, and may be gone.
int VNetCon::StillOwned()
{
    if (!ReachesOwner()) {
        Disconnect();
        return -1;
    }
    return 0;
}

// Blocks until the connection stands or fails, like a blocking connect, but also ends when
// the connection is disconnected or the instance shuts down, so that exit never waits for
// an unreachable host.
int VNetCon::ConnectSocket(SOCKET socket, const sockaddr_in& address)
{
    WSAEVENT connected = WSACreateEvent();
    if (connected == WSA_INVALID_EVENT)
        return WSAGetLastError();
    int error = 0;
    if (WSAEventSelect(socket, connected, FD_CONNECT) != 0)
        error = WSAGetLastError();
    else if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        error = WSAGetLastError();
    WSAEVENT events[] = {m_hEventGlobalShutdown, m_hEventThreadShutdown, connected};
    while (error == WSAEWOULDBLOCK) {
        DWORD result = WSAWaitForMultipleEvents(3, events, FALSE, WSA_INFINITE, FALSE);
        if (result != WSA_WAIT_EVENT_0 + 2) {
            error = WSAEINTR;
            break;
        }
        WSANETWORKEVENTS happened;
        if (WSAEnumNetworkEvents(socket, connected, &happened) != 0)
            error = WSAGetLastError();
        else if (happened.lNetworkEvents & FD_CONNECT)
            error = happened.iErrorCode[FD_CONNECT_BIT];
    }
    WSAEventSelect(socket, connected, 0);
    WSACloseEvent(connected);
    return error;
}

int VNetCon::ConnectThroughProxy(const wchar_t* host, int port, DWORD_PTR userParam)
{
    VNetProxyHandshake* handshake = g_pfnProxyFactory ? g_pfnProxyFactory() : nullptr;
    if (!handshake)
        return FailConnect(-1);
    handshake->SetConnection(this);
    handshake->m_pUserParam = userParam;
    handshake->SetTarget(host, port);
    AddRef(handshake);
    SetNotify(handshake);
    // Given up since the TCP connection stood, the threads would be called off before they
    // could tell the handshake anything, and nothing would give its references back. Checked
    // once the handshake is installed: a later give-up lets go of it itself.
    if (!ReachesOwner() || Start() != 0) {
        Release(handshake);
        FailConnect(-1);
        ReleaseNotify();
        return -1;
    }
    // From here the I/O thread owns the socket: a failure only disconnects. A thread called
    // off before it told the handshake the connection's end leaves it unfinished for good, so
    // the I/O thread's end stops the wait too. The lower index wins when both are set, and a
    // handshake finishes before the thread ends.
    HANDLE ends[] = {handshake->GetCompletionEvent(), m_hSenderThread};
    bool finished = WaitForMultipleObjects(2, ends, FALSE, m_dwProxyTimeout) == WAIT_OBJECT_0;
    int result = handshake->GetResult();
    Release(handshake);
    // Unfinished, it ran out of time, unless it was given up, which StillOwned reports.
    if (!finished && result == 0 && ReachesOwner())
        result = WSAETIMEDOUT;
    if (result != 0) {
        Disconnect();
        return result;
    }
    return StillOwned();
}

int VNetCon::FailConnect(int code)
{
    Disconnect();
    CloseOwnedSocket();
    return code;
}

void VNetCon::ReleaseNotify()
{
    VNetNotify* notify = GetNotify();
    if (notify) {
        VNetConInterface* held = notify->GetConnection();
        if (held == this)
            notify->SetConnection(nullptr);
        if (held)
            Release(held);
        Release(notify);
    }
    SetNotify(nullptr);
}

void VNetCon::CloseOwnedSocket()
{
    if (!m_socket)
        return;
    linger off = {0, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof(off));
    closesocket(m_socket);
    m_socket = 0;
}

int VNetCon::AttachSocket(SOCKET socket, const wchar_t* peerName, int peerPort)
{
    OwnerAddConnection();
    m_socket = socket;
    lstrcpynW(m_szPeerHost, peerName ? peerName : L"", sizeof(m_szPeerHost) / sizeof(m_szPeerHost[0]));
    m_nPeerPort = peerPort;
    sockaddr_in local = {};
    int size = sizeof(local);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
        const BYTE* octet = reinterpret_cast<const BYTE*>(&local.sin_addr);
        wsprintfW(m_szLocalAddress, L"%d.%d.%d.%d", octet[0], octet[1], octet[2], octet[3]);
        m_nLocalPort = local.sin_port;
    }

    VNetNotify* notify = OwnerCreateFraming();
    if (notify) {
        notify->OnAttach();
        notify->SetConnection(this);
        notify->m_pUserParam = 0;
        lstrcpynW(notify->m_szPeerHost, m_szPeerHost,
                  sizeof(notify->m_szPeerHost) / sizeof(notify->m_szPeerHost[0]));
        notify->m_nPeerPort = m_nPeerPort;
        lstrcpynW(notify->m_szLocalAddress, m_szLocalAddress,
                  sizeof(notify->m_szLocalAddress) / sizeof(notify->m_szLocalAddress[0]));
        notify->m_nLocalPort = m_nLocalPort;
    }
    SetNotify(notify);
    if (Start() != 0) {
        FailConnect(-1);
        ReleaseNotify();
        return -1;
    }
    return 0;
}

int VNetCon::Start()
{
    if (!EventsReady())
        return -1;
    ResetEvent(m_hEventStartup);
    // The threads start afresh: a Disconnect that came after the TCP connect is not seen by
    // them, so a Connect that reports success has a running connection.
    for (WSAEVENT event : {m_hEventThreadShutdown, m_hEventReceiveQueue, m_hEventSendQueue})
        WSAResetEvent(event);
    // Both handles are stored before either thread runs, so that a waiting Disconnect on
    // another thread waits for, and gives up, whatever thread may already reach the
    // notification object.
    m_hReceiverThread = BeginSuspended(&VNetCon::ReceiverThreadFunc, this);
    if (!m_hReceiverThread)
        return -1;
    m_hSenderThread = BeginSuspended(&VNetCon::SenderThreadFunc, this);
    ResumeThread(m_hReceiverThread);
    if (!m_hSenderThread) {
        StopReceiver();
        return -2;
    }
    WaitForSingleObject(m_hEventStartup, INFINITE);
    ResumeThread(m_hSenderThread);
    WaitForSingleObject(m_hEventStartup, INFINITE);
    if (m_nSetupError != 0) {
        StopReceiver();
        return m_nSetupError;
    }
    return 0;
}

// A failed start leaves no thread behind.
void VNetCon::StopReceiver()
{
    WSASetEvent(m_hEventThreadShutdown);
    WaitForSingleObject(m_hReceiverThread, m_dwThreadEndTimeout);
}

int VNetCon::Disconnect()
{
    TraceNet("VNetCon", "Disconnect : %s", PeerNameA().c_str());
    // The socket's owner closes it when it sees the event.
    if (m_hEventThreadShutdown)
        WSASetEvent(m_hEventThreadShutdown);
    m_bConnected = 0;
    return 0;
}

int VNetCon::Send(VNetMessageOut* block)
{
    if (!block)
        return -1;
    {
        // The flag is read under the queue lock: once the I/O thread has flushed the queue
        // on its way out, no block can be left behind in it.
        ScopedLock lock(m_csSendQueue);
        if (m_bConnected) {
            m_listSendQueue.push_back(block);
            block = nullptr;
        }
    }
    if (!block) {
        WSASetEvent(m_hEventSendQueue);
        return 0;
    }
    block->Abandon();
    Release(block);
    return -1;
}

VNetMessageOut* VNetCon::PopOutgoing()
{
    ScopedLock lock(m_csSendQueue);
    if (m_listSendQueue.empty())
        return nullptr;
    VNetMessageOut* block = m_listSendQueue.front();
    m_listSendQueue.pop_front();
    return block;
}

void VNetCon::QueueReceived(VNetMessage* block)
{
    {
        ScopedLock lock(m_csReceiveQueue);
        m_listReceiveQueue.push_back(block);
    }
    WSASetEvent(m_hEventReceiveQueue);
}

void VNetCon::ProcessReceived()
{
    for (;;) {
        VNetMessage* block;
        {
            ScopedLock lock(m_csReceiveQueue);
            if (m_listReceiveQueue.empty())
                return;
            block = m_listReceiveQueue.front();
            m_listReceiveQueue.pop_front();
        }
        const bool carriesOn =
            Notify([block](VNetNotify* notify) { notify->OnReceive(block->m_pData, block->m_nLength); });
        Release(block);
        if (!carriesOn)
            return;
    }
}

void VNetCon::Flush()
{
    FlushReceived();
    FlushOutgoing();
}

void VNetCon::FlushReceived()
{
    std::list<VNetMessage*> received;
    {
        ScopedLock lock(m_csReceiveQueue);
        received.swap(m_listReceiveQueue);
    }
    for (VNetMessage* block : received)
        Release(block);
}

void VNetCon::FlushOutgoing()
{
    std::list<VNetMessageOut*> outgoing;
    {
        ScopedLock lock(m_csSendQueue);
        outgoing.swap(m_listSendQueue);
    }
    for (VNetMessageOut* block : outgoing) {
        block->Abandon();
        Release(block);
    }
}

bool VNetCon::IsMessageMode()
{
    return false;
}

void VNetCon::SetNotify(VNetNotify* notify)
{
    ScopedLock lock(m_csNotify);
    if (m_pNotify)
        Release(m_pNotify);
    m_pNotify = notify;
}

VNetNotify* VNetCon::GetNotify()
{
    ScopedLock lock(m_csNotify);
    if (m_pNotify)
        AddRef(m_pNotify);
    return m_pNotify;
}

int VNetCon::InstallFraming()
{
    ScopedLock lock(m_csNotify);
    if (m_pNotify) {
        Release(m_pNotify);
        m_pNotify = nullptr;
    }
    VNetNotify* notify = OwnerCreateFraming();
    if (notify) {
        notify->OnAttach();
        notify->SetConnection(this);
        notify->m_pUserParam = m_pUserParam;
    }
    m_pNotify = notify;
    return 1;
}

// Entered under the notification lock, which Abandon takes to let go of the object: a
// thread either enters before that, and is then waited for or given up inside, or finds
// no object.
VNetNotify* VNetCon::EnterNotify()
{
    ScopedLock lock(m_csNotify);
    if (!m_pNotify || !ThreadEntersHandler())
        return nullptr;
    AddRef(m_pNotify);
    return m_pNotify;
}

template <class Operation> bool VNetCon::Notify(Operation operation)
{
    VNetNotify* notify = EnterNotify();
    if (!notify)
        return true;
    operation(notify);
    // Given up while inside: its owner may have freed the object since.
    if (!ThreadCarriesOn())
        return false;
    Release(notify);
    ThreadHoldsNothing();
    return true;
}

void VNetCon::OnSocketConnected()
{
    m_bConnected = 1;
    OwnerAddConnected();
    Notify([](VNetNotify* notify) { notify->OnConnected(); });
}

void VNetCon::OnSocketClosed()
{
    m_bConnected = 0;
    // Nothing more goes out: a sender waiting for its block learns it at once. When the
    // peer ended the connection, what it sent before still reaches the notification object
    // first; when this side ends it, the received blocks are dropped too.
    FlushOutgoing();
    if (!m_bDrainOnClose)
        FlushReceived();
    WSASetEvent(m_hEventThreadShutdown);
    WaitForSingleObject(m_hReceiverThread, INFINITE);
    Flush();
    Notify([](VNetNotify* notify) { notify->OnDisconnected(); });
    SetNotify(nullptr);
    OwnerRemoveConnected();
}

int VNetCon::WaitForRelease()
{
    TraceNet("VNetCon", "WaitForRelease_Enter: Inst %p Peer: %s", static_cast<void*>(this),
             PeerNameA().c_str());
    int result = 1;
    bool abandon = false;
    if (m_hSenderThread && m_hReceiverThread) {
        HANDLE threads[] = {m_hSenderThread, m_hReceiverThread};
        if (WaitForMultipleObjects(2, threads, TRUE, m_dwThreadEndTimeout) == WAIT_TIMEOUT) {
            result = 0;
            // A thread found inside the same handler after its grace is stuck there.
            m_receiverStand.Mark();
            m_ioStand.Mark();
            if (WaitForSingleObject(m_hReceiverThread, kThreadEndGrace) == WAIT_TIMEOUT) {
                TraceNet("VNetCon", "WaitForRelease_Abandon Receiver: Inst %p Peer: %s",
                         static_cast<void*>(this), PeerNameA().c_str());
                abandon = true;
            }
            if (WaitForSingleObject(m_hSenderThread, kThreadEndGrace) == WAIT_TIMEOUT) {
                TraceNet("VNetCon", "WaitForRelease_Abandon Sender: Inst %p Peer: %s",
                         static_cast<void*>(this), PeerNameA().c_str());
                abandon = true;
            }
        }
    }
    TraceNet("VNetCon", "WaitForRelease_Leave: Inst %p Peer: %s Result: %s", static_cast<void*>(this),
             PeerNameA().c_str(), YesNo(result != 0));
    if (abandon)
        Abandon();
    return result;
}

// A thread stuck in a notification is not terminated: that would leave the locks it holds
// (the framing's receive lock among them) taken for good. It runs on and gives them back
// when the notification returns. Its references keep this object alive; from now on it
// finds no notification object and no owner, and the step it takes as the notification
// returns fails, so it does not touch the object it was stuck in again. A waiting
// disconnect does not wait for a thread that stayed in one notification all through its
// grace; any other thread that holds something, in the exit's sweep (no grace) a stuck one
// too, is waited for until its next step, at most one thread-end time-out. Nothing goes to
// an object that serves another connection, and when the thread takes that step in time,
// nothing it reaches later can have been freed.
void VNetCon::Abandon()
{
    // The owner first: a proxy's handshake that installs the framing from now on gets none,
    // and a Connect still under way learns that it was given up.
    DetachOwner();
    ReleaseNotify();
    bool waitReceiver = !m_receiverStand.GiveUp();
    bool waitSender = !m_ioStand.GiveUp();
    // Until its next step, which a loaded machine may put off for long, a thread may still
    // be at work on the object that the owner frees once this returns.
    DWORD start = GetTickCount();
    while ((waitReceiver && StillStepping(m_receiverStand, m_hReceiverThread)) ||
           (waitSender && StillStepping(m_ioStand, m_hSenderThread))) {
        if (GetTickCount() - start >= m_dwThreadEndTimeout)
            break;
        Sleep(kStepPollMs);
    }
}

VNetMessage* VNetCon::NewReceivedBlock(const BYTE* data, int length)
{
    VNetMessage* block = new (std::nothrow) VNetMessage();
    if (block && block->SetData(data, length) != 0) {
        Release(block);
        block = nullptr;
    }
    return block;
}

unsigned __stdcall VNetCon::SenderThreadFunc(void* argument)
{
    static_cast<VNetCon*>(argument)->RunIo();
    return 0;
}

unsigned __stdcall VNetCon::ReceiverThreadFunc(void* argument)
{
    static_cast<VNetCon*>(argument)->RunReceiver();
    return 0;
}

void VNetCon::RunIo()
{
    WSAEVENT socketEvent = WSACreateEvent();
    if (socketEvent == WSA_INVALID_EVENT) {
        m_nSetupError = WSAGetLastError();
        SetEvent(m_hEventStartup);
        return;
    }
    if (WSAEventSelect(m_socket, socketEvent, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) != 0) {
        m_nSetupError = WSAGetLastError();
        WSACloseEvent(socketEvent);
        SetEvent(m_hEventStartup);
        return;
    }
    BindThreadToConnection(&m_ioStand);
    SOCKET socket = m_socket;
    TraceNet("VNetCon", "SenderThreadFunc Running, Inst: %p Peer: %s", static_cast<void*>(this),
             PeerNameA().c_str());
    m_nSetupError = 0;
    m_bIoOwnsCreationReference = true;
    OnSocketConnected();
    SetEvent(m_hEventStartup);

    VNetMessageOut* held = nullptr;
    m_bDrainOnClose = ServeSocket(socket, socketEvent, held);
    if (held) {
        held->Abandon();
        Release(held);
    }
    CloseOwnedSocket();
    OnSocketClosed();
    WSACloseEvent(socketEvent);
    TraceNet("VNetCon", "SenderThreadFunc_Leave, Inst: %p Peer: %s", static_cast<void*>(this),
             PeerNameA().c_str());
    BindThreadToConnection(nullptr);
    Release(this);
}

bool VNetCon::ServeSocket(SOCKET socket, WSAEVENT socketEvent, VNetMessageOut*& held)
{
    WSAEVENT events[] = {m_hEventGlobalShutdown, m_hEventThreadShutdown, m_hEventSendQueue, socketEvent};
    for (;;) {
        DWORD result = WSAWaitForMultipleEvents(4, events, FALSE, WSA_INFINITE, FALSE);
        if (result == WSA_WAIT_EVENT_0 || result == WSA_WAIT_EVENT_0 + 1 || result == WSA_WAIT_FAILED) {
            TraceNet("VNetCon", "SenderThreadFunc ShutDown received, Inst: %p Peer: %s",
                     static_cast<void*>(this), PeerNameA().c_str());
            return false;
        }
        if (result == WSA_WAIT_EVENT_0 + 2) {
            WSAResetEvent(m_hEventSendQueue);
            // A held block waits for FD_WRITE; the queue goes out behind it.
            if (!held) {
                held = PopOutgoing();
                if (!SendHeld(socket, held))
                    return true;
            }
            continue;
        }
        WSANETWORKEVENTS happened;
        if (WSAEnumNetworkEvents(socket, socketEvent, &happened) != 0 || happened.lNetworkEvents == 0)
            continue;
        if ((happened.lNetworkEvents & FD_READ) && !ReadOnce(socket))
            return true;
        if ((happened.lNetworkEvents & FD_WRITE) && held && !SendHeld(socket, held))
            return true;
        if (happened.lNetworkEvents & FD_CLOSE) {
            ReadRest(socket);
            return true;
        }
    }
}

bool VNetCon::SendHeld(SOCKET socket, VNetMessageOut*& held)
{
    while (held) {
        WSABUF piece;
        piece.len = held->m_nBytesLeft < kSendPiece ? held->m_nBytesLeft : kSendPiece;
        piece.buf = reinterpret_cast<char*>(held->m_pCursor);
        DWORD sent = 0;
        if (WSASend(socket, &piece, 1, &sent, 0, nullptr, nullptr) != 0)
            return WSAGetLastError() == WSAEWOULDBLOCK;
        held->m_pCursor += sent;
        held->m_nBytesLeft -= sent;
        if (held->m_nBytesLeft == 0) {
            held->Complete();
            Release(held);
            held = PopOutgoing();
        }
    }
    return true;
}

bool VNetCon::ReadOnce(SOCKET socket)
{
    char* buffer = new (std::nothrow) char[kReceiveBlock];
    if (!buffer)
        return false;
    WSABUF into;
    into.len = kReceiveBlock;
    into.buf = buffer;
    DWORD received = 0;
    DWORD flags = 0;
    // A failed read is left to the next network event.
    bool kept = WSARecv(socket, &into, 1, &received, &flags, nullptr, nullptr) != 0 ||
                QueueBytes(reinterpret_cast<const BYTE*>(buffer), static_cast<int>(received));
    delete[] buffer;
    return kept;
}

void VNetCon::ReadRest(SOCKET socket)
{
    char* buffer = new (std::nothrow) char[kReceiveBlock];
    if (!buffer)
        return;
    int received;
    while ((received = recv(socket, buffer, kReceiveBlock - 1, 0)) > 0) {
        if (!QueueBytes(reinterpret_cast<const BYTE*>(buffer), received))
            break;
    }
    delete[] buffer;
}

// A block that cannot be made ends the connection: an empty chunk in its place would
// silently lose bytes from the middle of the stream.
bool VNetCon::QueueBytes(const BYTE* data, int length)
{
    VNetMessage* block = NewReceivedBlock(data, length);
    if (!block)
        return false;
    QueueReceived(block);
    return true;
}

void VNetCon::RunReceiver()
{
    AddRef(this);
    BindThreadToConnection(&m_receiverStand);
    SetEvent(m_hEventStartup);
    WSAEVENT events[] = {m_hEventGlobalShutdown, m_hEventThreadShutdown, m_hEventReceiveQueue};
    for (;;) {
        DWORD result = WSAWaitForMultipleEvents(3, events, FALSE, WSA_INFINITE, FALSE);
        if (result == WSA_WAIT_EVENT_0 || result == WSA_WAIT_FAILED) {
            TraceNet("VNetCon::ReceiverThreadFunc", "Received global Shutdown Event , pConnection %p",
                     static_cast<void*>(this));
            break;
        }
        if (result == WSA_WAIT_EVENT_0 + 1) {
            TraceNet("VNetCon::ReceiverThreadFunc",
                     "Received m_hEventThreadShutdown (local) Event , pConnection %p",
                     static_cast<void*>(this));
            if (m_bDrainOnClose)
                ProcessReceived();
            break;
        }
        if (result == WSA_WAIT_EVENT_0 + 2) {
            WSAResetEvent(m_hEventReceiveQueue);
            ProcessReceived();
            continue;
        }
        TraceNet("VNetCon::ReceiverThreadFunc", "Received unknown Event %08lX, pConnection %p", result,
                 static_cast<void*>(this));
    }
    TraceNet("VNetCon::ReceiverThreadFunc", "End of Thread, pConnection %p", static_cast<void*>(this));
    BindThreadToConnection(nullptr);
    Release(this);
}
