#include "net/framing.h"

#include "net/connection.h"
#include "net/message.h"
#include "net/params.h"
#include "net/thread_gate.h"

#include <new>

namespace {

// Framings attach on different threads (a proxy attaches on a receiver thread), so the
// serial is taken atomically.
volatile LONG g_lConnectionSerial = 0;

} // namespace

VNetAsyncRequest::VNetAsyncRequest(DWORD requestId, VNetCallParams* outParams)
    : m_dwRequestId(requestId), m_pOutParams(outParams),
      m_hEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_bAnswered(false)
{
}

VNetAsyncRequest::~VNetAsyncRequest()
{
    if (m_hEvent)
        CloseHandle(m_hEvent);
}

bool VNetReceiveSession::Delivers() const
{
    // A receiver given up in a handler reads the rest of its chunk into nothing: the
    // framing may have been freed while it was stuck.
    return m_bCurrent && ThreadCarriesOn();
}

int VNetReceiveSession::SendRaw(const unsigned char* data, int length, bool wait)
{
    return m_framing.SendRaw(data, length, wait);
}

void VNetReceiveSession::OnMessage(const unsigned char* data, int length)
{
    if (Delivers())
        m_framing.OnMessage(data, length);
}

void VNetReceiveSession::OnChecksumError()
{
    if (Delivers())
        CallHandler([&] { m_framing.OnChecksumError(); });
}

void VNetReceiveSession::OnTextLine(const char* text, int length)
{
    if (Delivers())
        CallHandler([&] { m_framing.OnTextLine(text, length); });
}

bool VNetReceiveSession::IsMessageMode()
{
    return Delivers() && m_framing.IsMessageMode();
}

void VNetReceiveSession::SetMode(int mode)
{
    if (Delivers())
        m_framing.SetMode(mode);
}

void VNetReceiveSession::DeliverFrame(const unsigned char* data, int length)
{
    if (Delivers())
        m_framing.DeliverFrame(data, length);
}

void VNetReceiveSession::DeliverTextLine(const char* text, int length)
{
    if (Delivers())
        m_framing.DeliverTextLine(text, length);
}

VNetFraming::VNetFraming()
    : m_dwCallTimeout(20000), m_dwSendTimeout(5000), m_bHandoff(0), m_nFramingMode(FramingStuffed),
      m_bDataReceived(false), m_pSSLFraming(nullptr), m_dwNextRequestId(0), m_lSerial(0), m_writer(*this),
      m_pSession(new VNetReceiveSession(*this))
{
}

// The owner destroys a framing only when no Call is in progress on it.
VNetFraming::~VNetFraming()
{
    for (VNetAsyncRequest* request : m_listPendingCalls)
        Release(request);
    if (m_pSSLFraming)
        Release(m_pSSLFraming);
    FreeHandoff();
    m_pSession->m_bCurrent = false;
    Release(m_pSession);
}

VNetReceiveSession* VNetFraming::CurrentSession()
{
    ScopedLock lock(m_csSession);
    AddRef(m_pSession);
    return m_pSession;
}

void VNetFraming::OnAttach()
{
    m_lSerial = InterlockedIncrement(&g_lConnectionSerial);
    // Bytes a dropped connection left unfinished must not spoil the new one's first frame,
    // and a receiver of that connection still stuck in a notification must not hold up
    // this one: the new connection reads in a session of its own.
    VNetReceiveSession* fresh = new (std::nothrow) VNetReceiveSession(*this);
    if (!fresh) {
        VNetReceiveSession* session = CurrentSession();
        ScopedLock lock(session->m_csReceive);
        session->m_codec.Reset();
        lock.Unlock();
        Release(session);
        return;
    }
    VNetReceiveSession* old;
    {
        ScopedLock lock(m_csSession);
        old = m_pSession;
        m_pSession = fresh;
    }
    old->m_bCurrent = false;
    Release(old);
}

void VNetFraming::OnReceive(const BYTE* data, int length)
{
    // The library's own code from here on: an exit waits for this thread to reach its next
    // step rather than leaving it here as one stuck in a handler, since the locks below
    // and the readers belong to the object.
    if (!ThreadCarriesOn())
        return;
    // What the filter hands on lies in its own buffers: its reference is held until the
    // readers are done with them.
    VNetFrameFilter* filter = AcquireFilter();
    if (filter) {
        filter->FilterReceive(data, length);
        if (length == 0) {
            Release(filter);
            return;
        }
    }
    if (!m_bDataReceived && m_nFramingMode == FramingAuto && length > 0)
        m_nFramingMode = data[0] == kFrameStart ? FramingStuffed : FramingLength24;
    m_bDataReceived = true;

    VNetReceiveSession* session = CurrentSession();
    {
        ScopedLock lock(session->m_csReceive);
        session->m_codec.Receive(m_nFramingMode, data, length);
    }
    Release(session);
    if (filter)
        Release(filter);
}

void VNetFraming::OnMessage(const BYTE* data, int length)
{
    int mode = m_nFramingMode;
    if (mode != FramingStuffed && mode != FramingLength24)
        return;
    MessageHeader header;
    VNetCallParams in;
    if (!DecodePayload(data, static_cast<size_t>(length), header, in))
        return;
    switch (header.kind) {
    case KindCall:
        CallHandler([&] { OnCall(header.callId, in); });
        break;
    case KindRequest:
        AnswerRequest(header, in, mode);
        break;
    case KindReply:
        WakeCall(header.requestId, in);
        break;
    default:
        break;
    }
}

void VNetFraming::AnswerRequest(const MessageHeader& request, VNetCallParams& in, int mode)
{
    // The reply belongs to the connection the request came on.
    VNetConInterface* origin = GetConnection();
    VNetCallParams out;
    if (!CallHandler([&] { OnRequest(request.callId, in, out); })) {
        // The framing may have been freed while the handler was stuck; the connection not.
        if (origin)
            Release(origin);
        return;
    }
    if (!origin)
        return;
    MessageHeader reply = {request.reserved, KindReply, request.requestId, request.callId};
    VWireFrame frame;
    // Never waits: the receiver thread must not block on the send queue. A reply that
    // cannot be sent is lost, also when its connection has gone meanwhile.
    if (frame.Encode(reply, out, mode))
        SendRawTo(origin, frame.Data(), frame.Length(), false);
    Release(origin);
}

void VNetFraming::WakeCall(DWORD requestId, const VNetCallParams& reply)
{
    ScopedLock lock(m_csPendingCalls);
    for (VNetAsyncRequest* request : m_listPendingCalls) {
        if (request->m_dwRequestId != requestId)
            continue;
        // Copied under the lock: a call that timed out and removed itself is never written to.
        reply.CopyTo(request->m_pOutParams);
        request->m_bAnswered = true;
        SetEvent(request->m_hEvent);
        lock.Unlock();
        // Let the woken caller run at once.
        Sleep(0);
        return;
    }
}

void VNetFraming::OnConnected()
{
    m_bDataReceived = false;
    AnnounceToHandoff(HandoffConnected);
}

void VNetFraming::OnDisconnected()
{
    SetConnection(nullptr);
    ReleasePendingCalls();
    VNetFrameFilter* filter;
    {
        ScopedLock lock(m_csFilter);
        filter = m_pSSLFraming;
        m_pSSLFraming = nullptr;
    }
    if (filter) {
        filter->Stop();
        Release(filter);
    }
    m_bDataReceived = false;
    AnnounceToHandoff(HandoffDisconnected);
}

void VNetFraming::OnTextLine(const char*, int) {}

void VNetFraming::OnChecksumError() {}

void VNetFraming::SetMode(int mode)
{
    VNetReceiveSession* session = CurrentSession();
    {
        ScopedLock lock(session->m_csReceive);
        switch (mode) {
        case FramingStuffed:
        case FramingBer:
        case FramingLength16:
        case FramingLength24:
        case FramingAuto:
            session->m_codec.ClearReceive();
            m_nFramingMode = mode;
            break;
        case FramingText:
        case FramingRawText:
            session->m_codec.ClearTextLine();
            m_nFramingMode = mode;
            break;
        default:
            break;
        }
    }
    Release(session);
    if (VNetConInterface* connection = GetConnection()) {
        if (VNetConFramingMode* framesItself = dynamic_cast<VNetConFramingMode*>(connection))
            framesItself->SetFramingMode(mode);
        Release(connection);
    }
}

int VNetFraming::WriteFrame(const MessageHeader& header, const VNetCallParams& params, bool wait, int mode)
{
    return m_writer.WriteFrame(header, params, wait, mode == -1 ? static_cast<int>(m_nFramingMode) : mode);
}

int VNetFraming::SendRaw(const BYTE* data, int length, bool wait)
{
    VNetConInterface* connection = GetConnection();
    if (!connection)
        return -1;
    int result = SendRawTo(connection, data, length, wait);
    Release(connection);
    return result;
}

int VNetFraming::SendRawTo(VNetConInterface* connection, const BYTE* data, int length, bool wait)
{
    VNetFrameFilter* filter = AcquireFilter();
    int result = SendBlock(connection, data, length, wait, m_dwSendTimeout, filter);
    if (filter)
        Release(filter);
    return result;
}

int SendBlock(VNetConInterface* connection, const BYTE* data, int length, bool wait, DWORD timeout,
              VNetFrameFilter* filter)
{
    VNetMessageOut* block = new (std::nothrow) VNetMessageOut(wait);
    if (!block || (wait && !block->m_hEventDone)) {
        if (block)
            Release(block);
        return -1;
    }
    if (filter)
        filter->LockSend();
    bool made = (!filter || filter->FilterSend(data, length) != -1) && block->SetData(data, length) == 0;
    bool queued = false;
    if (made) {
        AddRef(block);
        queued = connection->Send(block) == 0;
    }
    if (filter)
        filter->UnlockSend();
    if (!made) {
        Release(block);
        return -1;
    }

    int result = 0;
    if (!queued || (wait && WaitForSingleObject(block->m_hEventDone, timeout) != WAIT_OBJECT_0))
        result = 1;
    if (block->m_nStatus != 0)
        result += 1;
    Release(block);
    return result;
}

int VNetFraming::Call(DWORD callId, const VNetCallParams& in, VNetCallParams* out)
{
    MessageHeader header = {0, KindRequest, static_cast<DWORD>(InterlockedExchangeAdd(&m_dwNextRequestId, 1)),
                            callId};
    VNetAsyncRequest* request = new (std::nothrow) VNetAsyncRequest(header.requestId, out);
    if (!request)
        return -1;
    if (!request->m_hEvent) {
        Release(request);
        return -1;
    }
    // Registered before anything is sent, so that even an immediate reply finds it.
    AddPendingCall(request);

    int result = WriteFrame(header, in, true, -1);
    if (result == 0) {
        if (WaitForSingleObject(request->m_hEvent, m_dwCallTimeout) != WAIT_OBJECT_0) {
            result = -1;
        } else {
            ScopedLock lock(m_csPendingCalls);
            // Woken without a reply: the connection went down.
            if (!request->m_bAnswered)
                result = 2;
        }
    }
    RemovePendingCall(request);
    return result;
}

void VNetFraming::AddPendingCall(VNetAsyncRequest* request)
{
    ScopedLock lock(m_csPendingCalls);
    m_listPendingCalls.push_back(request);
}

VNetAsyncRequest* VNetFraming::FindPendingCall(DWORD requestId)
{
    ScopedLock lock(m_csPendingCalls);
    for (VNetAsyncRequest* request : m_listPendingCalls) {
        if (request->m_dwRequestId == requestId) {
            AddRef(request);
            return request;
        }
    }
    return nullptr;
}

void VNetFraming::RemovePendingCall(VNetAsyncRequest* request)
{
    ScopedLock lock(m_csPendingCalls);
    for (auto it = m_listPendingCalls.begin(); it != m_listPendingCalls.end(); ++it) {
        if (*it == request) {
            m_listPendingCalls.erase(it);
            Release(request);
            return;
        }
    }
}

void VNetFraming::ReleasePendingCalls()
{
    ScopedLock lock(m_csPendingCalls);
    for (VNetAsyncRequest* request : m_listPendingCalls)
        SetEvent(request->m_hEvent);
}

void VNetFraming::SetFilter(VNetFrameFilter* filter)
{
    VNetFrameFilter* old;
    {
        ScopedLock lock(m_csFilter);
        old = m_pSSLFraming;
        m_pSSLFraming = filter;
    }
    if (old)
        Release(old);
}

VNetFrameFilter* VNetFraming::AcquireFilter()
{
    ScopedLock lock(m_csFilter);
    if (m_pSSLFraming)
        AddRef(m_pSSLFraming);
    return m_pSSLFraming;
}

size_t VNetFraming::ReceiveBuffered()
{
    VNetReceiveSession* session = CurrentSession();
    size_t buffered;
    {
        ScopedLock lock(session->m_csReceive);
        buffered = session->m_codec.ReceiveBuffered();
    }
    Release(session);
    return buffered;
}

bool VNetFraming::IsMessageMode()
{
    return VNetNotify::IsMessageMode();
}
