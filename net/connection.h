#ifndef NET_CONNECTION_H
#define NET_CONNECTION_H

#include "net/message.h"
#include "net/unknown.h"

#include <windows.h>
#include <winsock2.h>

class VNetNotify;

// What the rest of the library sees of a connection: its operations, in this slot order,
// and the blocks it queues. The TCP connection implements it; tests use an in-memory one.
class VNetConInterface : public VUnknown
{
public:
    // Drops queued blocks: received ones unread, outgoing ones given up.
    virtual void Flush() = 0;
    // Starts the connection's threads: 0, -1, -2, or the I/O thread's set-up error.
    virtual int Start() = 0;
    // Takes over an accepted socket: 0 or -1.
    virtual int AttachSocket(SOCKET socket, const wchar_t* peerName, int peerPort) = 0;
    // flags bit 0: through a SOCKS5 proxy. 0, or an error code.
    virtual int Connect(const wchar_t* host, int port, DWORD_PTR userParam, const wchar_t* proxyHost,
                        int proxyPort, DWORD flags) = 0;
    // Closes the socket and tells the threads to end; does not wait. 0.
    virtual int Disconnect() = 0;
    // Takes over the caller's reference to block. 0 queued; -1 refused because the
    // connection is not connected (the block is then abandoned: status -1, event set).
    virtual int Send(VNetMessageOut* block) = 0;
    // The first block of the send queue with its reference, or null.
    virtual VNetMessageOut* PopOutgoing() = 0;
    // Hands every queued received block to the notification object, in order.
    virtual void ProcessReceived() = 0;
    // Takes over the caller's reference to block.
    virtual void QueueReceived(VNetMessage* block) = 0;
    // True when every delivered chunk is one whole frame; a byte stream answers false.
    virtual bool IsMessageMode() = 0;
    // Takes over the caller's reference to notify (may be null) and drops the old one.
    virtual void SetNotify(VNetNotify* notify) = 0;
    // Takes a new notification object from the owner and attaches it. 1.
    virtual int InstallFraming() = 0;
    // The notification object with a reference added for the caller, or null.
    virtual VNetNotify* GetNotify() = 0;
    // Waits for the connection's threads: 1 when both ended in time, else 0.
    virtual int WaitForRelease() = 0;
    virtual void OnSocketClosed() = 0;
    virtual void OnSocketConnected() = 0;
};

#endif
