#include "tests/support/admin_peer.h"

#include <chrono>

namespace {

// How often the serving thread looks at its flags while it waits for the socket.
const long kPollMicroseconds = 20000;
// After closing its end, the peer waits this long for the client to close too.
const DWORD kLingerMs = 5000;

// Only one socket is in the set, and Winsock ignores select's first argument. A timeout and an
// error both give false, so callers simply poll again.
bool Readable(SOCKET socket)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval wait = {0, kPollMicroseconds};
    return select(0, &set, nullptr, nullptr, &wait) > 0;
}

} // namespace

// Each failure returns early without starting the thread. m_bStarted is set right after WSAStartup
// succeeds, so the destructor calls WSACleanup only when startup worked.
AdminPeer::AdminPeer()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    m_bStarted = true;
    m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_listen == INVALID_SOCKET)
        return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // The zeroed sin_port asks the system for a free loopback port, which getsockname reads back
    // into address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listen, SOMAXCONN) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    m_nPort = ntohs(address.sin_port);
    // The thread starts last, once the listening socket and m_nPort are ready.
    m_thread = std::thread(&AdminPeer::Serve, this);
}

// The stop flag is set under m_mutex because the serving loops read it there. They check it on
// every poll, so join returns soon, and only after that is the listening socket closed, since
// Serve is still using it until then.
AdminPeer::~AdminPeer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen != INVALID_SOCKET)
        closesocket(m_listen);
    if (m_bStarted)
        WSACleanup();
}

// A later call for the same callId replaces the earlier reply. OnBytes looks this map up for each
// message it decodes from then on.
void AdminPeer::SetReply(uint32_t callId, const PeerParams& params)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies[callId] = params;
}

void AdminPeer::ClearReply(uint32_t callId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.erase(callId);
}

// m_sendMutex is taken before m_mutex, the same order as everywhere else. Holding it across the
// swap and the sends stops OnBytes from sending a newer reply ahead of the held ones, which go out
// in the order they were queued.
void AdminPeer::SetStalled(bool stalled)
{
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    std::vector<std::string> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStalled = stalled;
        if (!stalled)
            held.swap(m_held);
    }
    for (const std::string& frame : held)
        SendLocked(frame);
}

// When false, ServeConnection stops calling recv, so the client's data waits in the socket
// buffers.
void AdminPeer::SetReading(bool reading)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bReading = reading;
}

int AdminPeer::Accepted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nAccepted;
}

// Each Wait method returns false on timeout. The predicate is checked under m_mutex and rechecked
// whenever Serve, ServeConnection or OnBytes notify m_changed.
bool AdminPeer::WaitForAccepted(int count, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return m_nAccepted >= count; });
}

bool AdminPeer::WaitForBytes(size_t count, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout),
                              [&] { return m_bytes.size() >= count; });
}

bool AdminPeer::WaitForMessages(size_t count, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout),
                              [&] { return m_messages.size() >= count; });
}

bool AdminPeer::WaitForClientClosed(DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return m_bClientClosed; });
}

// This is true only while a connection is accepted that neither side has closed. Serve clears both
// close flags on each accept, so a new connection makes it true again.
bool AdminPeer::WaitForOpen(DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout),
                              [&] { return m_nAccepted > 0 && !m_bClosing && !m_bClientClosed; });
}

// This returns a copy of every byte received on the current connection; Serve clears the record on
// each accept, as it does the messages and the decoder.
std::string AdminPeer::Bytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

std::vector<PeerMessage> AdminPeer::Messages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

int AdminPeer::BadFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decoder.BadFrames();
}

bool AdminPeer::SendMessage(const PeerMessage& message)
{
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    return SendLocked(EncodePeerFrame(message));
}

bool AdminPeer::SendCall(uint32_t callId, const PeerParams& params)
{
    PeerMessage message;
    message.kind = 1;
    message.callId = callId;
    message.params = params;
    return SendMessage(message);
}

bool AdminPeer::SendBytes(const std::string& bytes)
{
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    return SendLocked(bytes);
}

// The fixed seed makes the bytes the same on every run. Each byte is taken from the upper bits of
// the running state.
bool AdminPeer::SendGarbage(size_t count)
{
    std::string garbage(count, '\0');
    unsigned value = 12345;
    for (char& byte : garbage) {
        value = value * 1103515245u + 12345u;
        byte = static_cast<char>((value >> 16) % 0xED);
    }
    return SendBytes(garbage);
}

// Half the frame is sent, rounded down (a 9-byte frame sends 4), and then our side is shut down.
bool AdminPeer::CloseMidFrame(const PeerMessage& message)
{
    std::string frame = EncodePeerFrame(message);
    return SendAndClose(frame.substr(0, frame.size() / 2));
}

bool AdminPeer::CloseAfterSending(const std::string& bytes)
{
    return SendAndClose(bytes);
}

// With an empty string no bytes are sent, so this fails only when no connection is open.
bool AdminPeer::Close()
{
    return SendAndClose(std::string());
}

// The caller must hold m_sendMutex. This returns false when there is no connection or when send
// fails, and it loops because send may accept only part of the bytes.
bool AdminPeer::SendLocked(const std::string& bytes)
{
    if (m_socket == INVALID_SOCKET)
        return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        int n = send(m_socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// On a failed send there is no shutdown and m_bClosing stays false, so the linger timer never
// starts.
bool AdminPeer::SendAndClose(const std::string& bytes)
{
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    if (!SendLocked(bytes))
        return false;
    // Only our direction ends here; the serving thread reads on until the client closes,
    // so nothing unread can turn the close into a reset.
    shutdown(m_socket, SD_SEND);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bClosing = true;
    return true;
}

void AdminPeer::Serve()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop)
                return;
        }
        // Polling rather than blocking in accept lets the stop flag be checked every poll.
        if (!Readable(m_listen))
            continue;
        SOCKET socket = accept(m_listen, nullptr, nullptr);
        if (socket == INVALID_SOCKET)
            continue;
        {
            // Both locks are held so that no sender or reader sees the new socket together with
            // the previous connection's flags, held replies or decoder.
            std::lock_guard<std::mutex> sendLock(m_sendMutex);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_socket = socket;
            m_bClosing = false;
            m_bClientClosed = false;
            m_bStalled = false;
            m_bReading = true;
            m_held.clear();
            m_bytes.clear();
            m_messages.clear();
            m_decoder = PeerFrameDecoder();
            ++m_nAccepted;
        }
        m_changed.notify_all();
        ServeConnection(socket);
        // m_socket is reset under the send mutex before the close, so a concurrent sender finds
        // INVALID_SOCKET instead of a closed handle.
        std::lock_guard<std::mutex> sendLock(m_sendMutex);
        m_socket = INVALID_SOCKET;
        closesocket(socket);
    }
}

void AdminPeer::ServeConnection(SOCKET socket)
{
    std::vector<char> buffer(65536);
    DWORD closingSince = 0;
    for (;;) {
        bool reading;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop)
                return;
            // closingSince records the first tick after our side shut down; the connection is then
            // dropped kLingerMs later even if the client never closes.
            if (m_bClosing && !closingSince)
                closingSince = GetTickCount();
            reading = m_bReading;
        }
        // The subtraction is on unsigned DWORDs, so the elapsed time stays right when the tick
        // count wraps.
        if (closingSince && GetTickCount() - closingSince > kLingerMs)
            return;
        if (!reading) {
            Sleep(10);
            continue;
        }
        if (!Readable(socket))
            continue;
        {
            // Reading may have stopped while the socket was being watched.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_bReading)
                continue;
        }
        // recv returns 0 on an orderly close and a negative value on an error; both end the
        // connection as closed by the client.
        int n = recv(socket, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (n <= 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_bClientClosed = true;
            }
            m_changed.notify_all();
            return;
        }
        OnBytes(buffer.data(), static_cast<size_t>(n));
    }
}

// The send mutex is held from the start, so replies leave in the order their calls arrived
// relative to other sends. Replies are built under m_mutex but sent after it is released, so
// waiters are not blocked during send.
void AdminPeer::OnBytes(const char* data, size_t length)
{
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    std::vector<std::string> replies;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes.append(data, length);
        std::vector<PeerMessage> decoded;
        m_decoder.Feed(data, length, decoded);
        for (const PeerMessage& message : decoded) {
            m_messages.push_back(message);
            auto script = m_replies.find(message.callId);
            // Only a message of kind 2 whose callId has a scripted reply is answered. The reply
            // keeps the message's fields but is given kind 3 and the scripted params.
            if (message.kind != 2 || script == m_replies.end())
                continue;
            PeerMessage reply = message;
            reply.kind = 3;
            reply.params = script->second;
            (m_bStalled ? m_held : replies).push_back(EncodePeerFrame(reply));
        }
    }
    // Waiters are woken even when no message was decoded, because m_bytes grew.
    m_changed.notify_all();
    for (const std::string& frame : replies)
        SendLocked(frame);
}
