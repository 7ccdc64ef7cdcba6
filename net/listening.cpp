/*
 * Tears down the listening side and links connections to the kit's sockets. Close stops the accept
 * thread through its stop event with a bounded wait, then closes the socket and the thread handle.
 * ObjectRef, KitIoBuffer and KitSocket give back the library references held in the kit's buffers
 * and sockets. VNetSocketServerCon holds a counted reference to its kit socket and copies each
 * framing mode into it.
 */
#include "net/listening.h"

ListenSock::ListenSock()
    : m_hAcceptThread(nullptr), m_hStopEvent(nullptr), m_socket(INVALID_SOCKET), m_dwThreadEndTimeout(10000)
{
}

ListenSock::~ListenSock()
{
    if (m_hAcceptThread)
        CloseHandle(m_hAcceptThread);
    if (m_hStopEvent)
        CloseHandle(m_hStopEvent);
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
}

int ListenSock::Close()
{
    if (m_hAcceptThread) {
        if (m_hStopEvent)
            SetEvent(m_hStopEvent);
        // On a timeout, forgetting the stop event stops both the destructor and a later Close from
        // closing the handle that the given-up thread still waits on.
        if (WaitForSingleObject(m_hAcceptThread, m_dwThreadEndTimeout) == WAIT_TIMEOUT) {
            // Terminating it could leave a lock it holds taken for good. It runs on; the
            // stop event stays open and set, so it can still see that it is to end.
            m_hStopEvent = nullptr;
        }
    }
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
    // Marked invalid after closing, so a later Close or the destructor never closes the socket a
    // second time.
    m_socket = INVALID_SOCKET;
    if (m_hAcceptThread) {
        CloseHandle(m_hAcceptThread);
        m_hAcceptThread = nullptr;
    }
    return 1;
}

// The pointer is cleared before Release, so a second Reset finds nothing and returns 0.
LONG ObjectRef::Reset()
{
    m_dwValue = 0;
    VUnknown* object = m_pObject;
    m_pObject = nullptr;
    return object ? Release(object) : 0;
}

KitIoBuffer::~KitIoBuffer()
{
    m_ref.Reset();
}

KitSocket::KitSocket() : m_lRefCount(1), m_nFramingMode(FramingStuffed) {}

KitSocket::~KitSocket()
{
    // Nothing here can throw: a buffer's teardown only gives references back.
    for (KitIoBuffer* buffer : m_listBuffers)
        delete buffer;
    m_listBuffers.clear();
    m_refs[2].Reset();
    m_refs[1].Reset();
    m_refs[0].Reset();
}

LONG KitSocket::AddRef()
{
    return InterlockedIncrement(&m_lRefCount);
}

LONG KitSocket::Release()
{
    // The count comes from the local value, because after the delete the member is gone.
    LONG count = InterlockedDecrement(&m_lRefCount);
    if (count == 0)
        delete this;
    return count;
}

VNetSocketServerCon::VNetSocketServerCon(VNet* owner, KitSocket* socket) : VNetCon(owner), m_pSocket(socket)
{
    if (m_pSocket)
        m_pSocket->AddRef();
}

VNetSocketServerCon::~VNetSocketServerCon()
{
    if (m_pSocket)
        m_pSocket->Release();
}

KitSocket* VNetSocketServerCon::GetSocket()
{
    ScopedLock lock(m_csSocket);
    if (m_pSocket)
        m_pSocket->AddRef();
    return m_pSocket;
}

void VNetSocketServerCon::SetFramingMode(int mode)
{
    KitSocket* socket = GetSocket();
    if (!socket)
        return;
    socket->m_nFramingMode = mode;
    socket->Release();
}
