/*
 * Implements VNetConInterface entirely in memory: tests drive the notification object through
 * Attach, Connected, Deliver and Close, and inspect what Send was given through Written, HeldCount
 * and PopOutgoing. m_csState guards the send mode, the hook and the written, held and received
 * queues. m_csNotify guards only the notification pointer, and GetNotify hands out an added
 * reference, so notification callbacks run with neither lock held. m_lConnected is read and
 * written only with interlocked calls and decides whether Send accepts blocks.
 */
#include "tests/support/test_connection.h"

#include "net/notify.h"

VTestConnection::VTestConnection()
    : m_lConnected(0), m_sendMode(SendWrite), m_bMessageMode(false), m_pNotify(nullptr)
{
}

VTestConnection::~VTestConnection()
{
    // Gives up held blocks and releases undelivered received ones, then drops the notification
    // reference taken over by Attach.
    Flush();
    SetNotify(nullptr);
}

void VTestConnection::SetSendMode(SendMode mode)
{
    ScopedLock lock(m_csState);
    m_sendMode = mode;
}

void VTestConnection::SetMessageMode(bool messageMode)
{
    ScopedLock lock(m_csState);
    m_bMessageMode = messageMode;
}

void VTestConnection::SetOnSend(std::function<void(const std::vector<BYTE>&)> onSend)
{
    ScopedLock lock(m_csState);
    m_onSend = std::move(onSend);
}

void VTestConnection::Attach(VNetNotify* notify, DWORD_PTR userParam)
{
    ScopedLock lock(m_csNotify);
    // The incoming pointer is not AddRef'd: the caller's reference becomes this object's, and it
    // is released when replaced or by SetNotify(nullptr) on Close or destruction.
    if (m_pNotify)
        Release(m_pNotify);
    m_pNotify = notify;
    notify->OnAttach();
    notify->SetConnection(this);
    notify->m_pUserParam = userParam;
}

void VTestConnection::Connected()
{
    OnSocketConnected();
}

void VTestConnection::Deliver(const void* data, int length)
{
    // Each chunk becomes a new block and the queue is drained at once, so OnReceive runs on the
    // caller's thread before Deliver returns.
    VNetMessage* block = new VNetMessage;
    block->SetData(data, length);
    QueueReceived(block);
    ProcessReceived();
}

void VTestConnection::Deliver(const std::vector<BYTE>& bytes)
{
    Deliver(bytes.data(), static_cast<int>(bytes.size()));
}

void VTestConnection::Close()
{
    OnSocketClosed();
}

std::vector<std::vector<BYTE>> VTestConnection::Written()
{
    ScopedLock lock(m_csState);
    // Returns a copy, so the caller can inspect it while later sends keep appending.
    return m_written;
}

size_t VTestConnection::HeldCount()
{
    ScopedLock lock(m_csState);
    return m_held.size();
}

void VTestConnection::Flush()
{
    ScopedLock lock(m_csState);
    for (VNetMessage* block : m_received)
        Release(block);
    m_received.clear();
    for (VNetMessageOut* block : m_held) {
        // Held blocks never completed, so they are abandoned rather than completed before their
        // reference is released.
        block->Abandon();
        Release(block);
    }
    m_held.clear();
}

int VTestConnection::Start()
{
    return 0;
}

// No sockets here: the ways in that need one are refused.
int VTestConnection::AttachSocket(SOCKET, const wchar_t*, int)
{
    return -1;
}

int VTestConnection::Connect(const wchar_t*, int, DWORD_PTR, const wchar_t*, int, DWORD)
{
    return -1;
}

int VTestConnection::Disconnect()
{
    // Only clears the flag, so later sends are refused; unlike Close it neither flushes nor
    // notifies.
    InterlockedExchange(&m_lConnected, 0);
    return 0;
}

int VTestConnection::Send(VNetMessageOut* block)
{
    // A compare-exchange with equal values is an atomic read of the flag. A refused block is still
    // abandoned and released, so the caller's reference is always consumed.
    if (!InterlockedCompareExchange(&m_lConnected, 0, 0)) {
        block->Abandon();
        Release(block);
        return -1;
    }
    ScopedLock lock(m_csState);
    // SendHold keeps the reference in m_held for PopOutgoing or Flush; SendGiveUp and SendWrite
    // release it before returning.
    switch (m_sendMode) {
    case SendHold:
        m_held.push_back(block);
        return 0;
    case SendGiveUp:
        block->Abandon();
        Release(block);
        return 0;
    case SendWrite:
        break;
    }
    std::vector<BYTE> bytes(block->m_pData, block->m_pData + block->m_nLength);
    m_written.push_back(bytes);
    // The hook is copied and the lock dropped before calling it, so the hook runs outside
    // m_csState even if it replies through Deliver or replaces itself, and the block completes
    // only after it returns.
    std::function<void(const std::vector<BYTE>&)> onSend = m_onSend;
    lock.Unlock();
    if (onSend)
        onSend(bytes);
    block->Complete();
    Release(block);
    return 0;
}

VNetMessageOut* VTestConnection::PopOutgoing()
{
    ScopedLock lock(m_csState);
    if (m_held.empty())
        return nullptr;
    // Ownership of the popped block passes to the caller, since it is no longer in m_held for
    // Flush.
    VNetMessageOut* block = m_held.front();
    m_held.pop_front();
    return block;
}

void VTestConnection::ProcessReceived()
{
    for (;;) {
        // The lock covers only taking one block, so blocks that a handler queues through a nested
        // Deliver are picked up by whichever loop reaches them first.
        ScopedLock lock(m_csState);
        if (m_received.empty())
            return;
        VNetMessage* block = m_received.front();
        m_received.pop_front();
        lock.Unlock();
        if (VNetNotify* notify = GetNotify()) {
            notify->OnReceive(block->m_pData, block->m_nLength);
            Release(notify);
        }
        Release(block);
    }
}

void VTestConnection::QueueReceived(VNetMessage* block)
{
    ScopedLock lock(m_csState);
    m_received.push_back(block);
}

bool VTestConnection::IsMessageMode()
{
    // Read without m_csState.
    return m_bMessageMode;
}

void VTestConnection::SetNotify(VNetNotify* notify)
{
    ScopedLock lock(m_csNotify);
    if (m_pNotify)
        Release(m_pNotify);
    m_pNotify = notify;
}

// Tests attach their own object through Attach; there is no instance to ask.
int VTestConnection::InstallFraming()
{
    return 1;
}

VNetNotify* VTestConnection::GetNotify()
{
    ScopedLock lock(m_csNotify);
    if (m_pNotify)
        AddRef(m_pNotify);
    return m_pNotify;
}

int VTestConnection::WaitForRelease()
{
    return 1;
}

void VTestConnection::OnSocketClosed()
{
    // The flag is cleared first so Send refuses from now on; then queues are flushed,
    // OnDisconnected runs, and the notification reference is dropped.
    InterlockedExchange(&m_lConnected, 0);
    Flush();
    if (VNetNotify* notify = GetNotify()) {
        notify->OnDisconnected();
        Release(notify);
    }
    SetNotify(nullptr);
}

void VTestConnection::OnSocketConnected()
{
    InterlockedExchange(&m_lConnected, 1);
    if (VNetNotify* notify = GetNotify()) {
        notify->OnConnected();
        Release(notify);
    }
}
