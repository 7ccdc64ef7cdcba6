#ifndef NET_FRAMING_H
#define NET_FRAMING_H

#include "net/codec.h"
#include "net/handoff.h"
#include "net/notify.h"
#include "net/sync.h"
#include "net/unknown.h"
#include "net/wire.h"

#include <windows.h>

#include <atomic>
#include <list>
#include <string>

class VNetCallParams;
class VNetConInterface;

// One synchronous call that waits for its reply.
class VNetAsyncRequest : public VUnknown
{
public:
    VNetAsyncRequest(DWORD requestId, VNetCallParams* outParams);
    ~VNetAsyncRequest() override;

    DWORD m_dwRequestId;
    // The caller's out-list that the reply fills; not owned, may be null.
    VNetCallParams* m_pOutParams;
    // Auto-reset; set when the reply has been copied or the connection went down.
    HANDLE m_hEvent;
    // Set with the event when it was the reply that woke the call.
    bool m_bAnswered;
};

// Sits between the frames and the connection and may rewrite the bytes both ways (the TLS
// filter). A framing holds a reference to the one installed, and every send and receive
// holds one while it uses it, so it is never freed under them; none is in this system.
class VNetFrameFilter : public VUnknown
{
public:
    // May replace data and length with the bytes to send instead; -1 sends nothing.
    virtual int FilterSend(const BYTE*& data, int& length) = 0;
    // May replace data and length with the bytes for the readers; length 0 leaves none.
    virtual void FilterReceive(const BYTE*& data, int& length) = 0;
    // The connection has ended: close the session down.
    virtual void Stop() = 0;
    // Held from FilterSend until its bytes are queued on the connection, so that what it
    // makes is queued in the order it was made and stays in place until copied.
    // Re-entrant for the sending thread.
    virtual void LockSend() {}
    virtual void UnlockSend() {}
};

// Queues a copy of the bytes on the connection as one block, made by the filter when one is
// given (its send lock held until the block is queued). 0 handed over (with wait: written
// within timeout ms); 1 not written in time, or given up by the connection; 2 the
// connection is not connected; -1 no memory, or the filter refused.
int SendBlock(VNetConInterface* connection, const BYTE* data, int length, bool wait, DWORD timeout,
              VNetFrameFilter* filter);

// A connection that cuts frames itself (the listening side's sockets) implements this as
// well, to be told every framing mode the framing is set to.
class VNetConFramingMode
{
public:
    virtual void SetFramingMode(int mode) = 0;

protected:
    ~VNetConFramingMode() = default;
};

class VNetFraming;

// The readers, their buffers and their lock for the connection attached last. Each attach
// makes a new one: a receiver thread given up while stuck in a notification keeps the old
// one (and its lock) to itself, so the next connection never waits for it, and the units
// it still cuts after that are dropped instead of reaching the framing.
class VNetReceiveSession : public VUnknown, public VWireSink
{
public:
    explicit VNetReceiveSession(VNetFraming& framing) : m_codec(*this), m_framing(framing) {}

    int SendRaw(const unsigned char* data, int length, bool wait) override;
    void OnMessage(const unsigned char* data, int length) override;
    void OnChecksumError() override;
    void OnTextLine(const char* text, int length) override;
    bool IsMessageMode() override;
    void SetMode(int mode) override;
    void DeliverFrame(const unsigned char* data, int length) override;
    void DeliverTextLine(const char* text, int length) override;

    // Whether what the readers cut still goes to the framing.
    bool Delivers() const;

    // Held around every reader run and every change of the buffers.
    VCriticalSection m_csReceive;
    VWireCodec m_codec;
    // False once a later attach has replaced this session.
    std::atomic<bool> m_bCurrent{true};

private:
    VNetFraming& m_framing;
};

// The notification object that turns a connection's byte stream into messages and back:
// it cuts received bytes into frames, dispatches one-way messages to OnCall, answers
// requests through OnRequest, and wakes the synchronous Call that waits for a reply.
class VNetFraming : public VNetNotify, public VWireSink
{
public:
    VNetFraming();
    ~VNetFraming() override;

    void OnReceive(const BYTE* data, int length) override;
    // A new connection: a new serial, and a new receive session with empty buffers.
    void OnAttach() override;
    // Decodes and dispatches one payload; only in FramingStuffed and FramingLength24.
    void OnMessage(const BYTE* data, int length) override;
    void OnConnected() override;
    // Gives the connection back and wakes every waiting call.
    void OnDisconnected() override;

    virtual std::wstring ReservedFraming1() { return std::wstring(); }
    // One FramingText line; text[length] is 0.
    void OnTextLine(const char* text, int length) override;
    virtual int PreviewTextLine(const char*, int) { return 0; }
    virtual void ReservedFraming2(DWORD, DWORD) {}
    virtual void ReservedFraming3() {}
    virtual void ReservedFraming4() {}
    // A FramingStuffed frame failed its checksum.
    void OnChecksumError() override;
    virtual int PreviewFrame(const BYTE*, int) { return 0; }
    virtual void ReservedFraming5(DWORD, DWORD) {}

    // Units of the Length24, Length16 and BER readers and text lines: to OnMessage and
    // OnTextLine, or, with hand-off on, to the previews and then to the hand-off window.
    void DeliverFrame(const BYTE* data, int length) override;
    void DeliverTextLine(const char* text, int length) override;

    // Modes 0 and 4 to 7 empty the receive buffer, 1 and 2 the text line; any other value
    // changes nothing. A connection that frames itself is told the value in every case.
    void SetMode(int mode) override;
    int GetMode() const { return m_nFramingMode; }
    // Serial of the connection attached last; the first in the process gets 1.
    LONG GetSerial() const { return m_lSerial; }

    // Encodes and sends one message; mode -1 is the current mode. SendRaw's result, or -1
    // when the mode cannot send or memory runs out.
    int WriteFrame(const MessageHeader& header, const VNetCallParams& params, bool wait, int mode);

    // Hands finished bytes to the connection. 0 handed over (with wait: written within the
    // send time-out); 1 not written within the send time-out, or given up by the
    // connection; 2 the connection is not connected; -1 no connection, no memory, or the
    // filter refused.
    int SendRaw(const BYTE* data, int length, bool wait) override;
    // SendRaw on the given connection, through the installed filter.
    int SendRawTo(VNetConInterface* connection, const BYTE* data, int length, bool wait);

    // Sends a request and waits for its reply. 0 the reply is in out; -1 no connection, a
    // mode that cannot send, no memory, or no reply within the call time-out; 1 not written
    // within the send time-out; 2 the connection is not connected, or went down while the
    // call waited (out unchanged). Never on the connection's receiver thread.
    int Call(DWORD callId, const VNetCallParams& in, VNetCallParams* out);

    // Takes over the caller's reference.
    void AddPendingCall(VNetAsyncRequest* request);
    // The first registered call with this requestId, with a reference added, or null.
    VNetAsyncRequest* FindPendingCall(DWORD requestId);
    // Unlinks the call and drops the list's reference; nothing when it is not registered.
    void RemovePendingCall(VNetAsyncRequest* request);
    // Wakes every registered call; they stay registered until their Call removes them.
    void ReleasePendingCalls();

    // Takes over the caller's reference to the filter (null removes it).
    void SetFilter(VNetFrameFilter* filter);

    // Bytes of an unfinished frame waiting in the receive buffer.
    size_t ReceiveBuffered();

    // How long Call waits for its reply, and SendRaw with wait for the write, in ms.
    DWORD m_dwCallTimeout;
    DWORD m_dwSendTimeout;

    bool IsMessageMode() override;

    // Hand-off of received units to a window. The window takes the oldest item from the
    // list under the lock for each HandoffText or HandoffFrame it is posted, and frees it.
    volatile LONG m_bHandoff;
    std::list<HandoffItem*> m_listHandoff;
    VCriticalSection m_csHandoff;
    VNetWnd m_wndHandoff;

protected:
    volatile LONG m_nFramingMode;
    std::atomic<bool> m_bDataReceived;
    VNetFrameFilter* m_pSSLFraming;
    volatile LONG m_dwNextRequestId;
    std::list<VNetAsyncRequest*> m_listPendingCalls;
    VCriticalSection m_csPendingCalls;
    LONG m_lSerial;

private:
    void AnswerRequest(const MessageHeader& request, VNetCallParams& in, int mode);
    void WakeCall(DWORD requestId, const VNetCallParams& reply);
    // The session in force, with a reference for the caller.
    VNetReceiveSession* CurrentSession();
    // Queues a copy of the unit for the window and posts kind; without a window the unit
    // is dropped.
    void HandOff(const void* data, int length, int kind);
    // Posts kind when hand-off is on and there is a window.
    void AnnounceToHandoff(int kind);
    // Destroys the window and frees the items still queued.
    void FreeHandoff();
    // The installed filter with a reference for the caller, or null.
    VNetFrameFilter* AcquireFilter();

    // Writes frames; reading runs in the receive session.
    VWireCodec m_writer;
    // Guards only the pointer m_pSSLFraming; never held while the filter runs.
    VCriticalSection m_csFilter;
    // Guards only the exchange of m_pSession; never held while a reader runs.
    VCriticalSection m_csSession;
    VNetReceiveSession* m_pSession;
};

#endif
