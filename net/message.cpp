/*
 * Keeps a malloc'd copy of a block's bytes followed by two zero bytes. The outgoing kind also
 * resets its write cursor and byte count on each SetData. It signals an optional auto-reset event
 * when the block is completed or abandoned.
 */
#include "net/message.h"

#include <cstdlib>
#include <cstring>

VNetMessage::VNetMessage() : m_pData(nullptr), m_nLength(0) {}

VNetMessage::~VNetMessage()
{
    free(m_pData);
}

int VNetMessage::SetData(const void* data, int length)
{
    free(m_pData);
    m_pData = nullptr;
    m_nLength = 0;
    if (length < 0)
        return -1;
    // Two zero bytes after the data let readers take it as narrow or wide text.
    BYTE* copy = static_cast<BYTE*>(malloc(static_cast<size_t>(length) + 2));
    if (!copy)
        return -1;
    if (length > 0)
        memcpy(copy, data, static_cast<size_t>(length));
    // For length 3 the buffer has 5 bytes: data at 0 to 2, zeros at 3 and 4.
    copy[length] = 0;
    copy[length + 1] = 0;
    m_pData = copy;
    m_nLength = length;
    return 0;
}

VNetMessageOut::VNetMessageOut(bool withEvent)
    : m_hEventDone(withEvent ? CreateEventW(nullptr, FALSE, FALSE, nullptr) : nullptr), m_nStatus(0),
      m_pCursor(nullptr), m_nBytesLeft(0)
{
}

VNetMessageOut::~VNetMessageOut()
{
    if (m_hEventDone)
        CloseHandle(m_hEventDone);
}

int VNetMessageOut::SetData(const void* data, int length)
{
    int result = VNetMessage::SetData(data, length);
    // On failure the cursor is null and 0 bytes are left, so nothing gets written.
    m_pCursor = m_pData;
    m_nBytesLeft = static_cast<DWORD>(m_nLength);
    return result;
}

void VNetMessageOut::Complete()
{
    if (m_hEventDone)
        SetEvent(m_hEventDone);
}

void VNetMessageOut::Abandon()
{
    // The status is set before the event, so a woken sender sees -1.
    m_nStatus = -1;
    Complete();
}
