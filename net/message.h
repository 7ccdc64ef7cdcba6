#ifndef NET_MESSAGE_H
#define NET_MESSAGE_H

#include "net/unknown.h"

#include <windows.h>

// A received block: a copy of the bytes followed by two zero bytes, so that a reader may
// take it as narrow or wide text.
class VNetMessage : public VUnknown
{
public:
    VNetMessage();
    ~VNetMessage() override;

    // Replaces the data with a copy of length bytes; 0, or -1 (no memory, or a negative
    // length) leaving the block without data and with length 0.
    virtual int SetData(const void* data, int length);

    BYTE* m_pData;
    int m_nLength;
};

// A block to send: a write cursor, the bytes still to write, a status and, when the sender
// will wait for the write, a completion event.
class VNetMessageOut : public VNetMessage
{
public:
    // withEvent: make an auto-reset completion event.
    explicit VNetMessageOut(bool withEvent);
    ~VNetMessageOut() override;

    int SetData(const void* data, int length) override;

    // The block was written whole: wakes a waiting sender.
    void Complete();
    // The block will not be written whole (Send refused it, or the connection gave it up):
    // status -1, then wakes a waiting sender, who reports the failure.
    void Abandon();

    // Set by Complete or Abandon; null when the sender does not wait.
    HANDLE m_hEventDone;
    // 0, or -1 when the block did not reach the peer whole.
    int m_nStatus;
    BYTE* m_pCursor;
    DWORD m_nBytesLeft;
};

#endif
