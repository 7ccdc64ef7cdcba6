/*
 * The constructor listens on loopback and starts Serve on a thread of its own. Serve accepts one
 * connection, plays m_script step by step, and then keeps reading until the client closes or the
 * peer is destroyed. Every byte goes into m_received under m_mutex, followed by a notify of
 * m_changed, so the Wait methods on the test's thread can block on acceptance, script end or byte
 * count. The destructor sets m_bStop, which Serve and ReadUntil check at least every 50 ms, then
 * joins and closes the listening socket.
 */
#include "tests/support/scripted_peer.h"

#include "tests/support/loopback_socket.h"

#include <chrono>

namespace {

// An Expect step gives up after this many milliseconds.
const DWORD kExpectWait = 5000;

} // namespace

ScriptedPeer::ScriptedPeer(std::vector<Step> script) : m_script(std::move(script))
{
    m_listen = ListenOnLoopback(m_nPort);
    // Without a listening socket no thread starts, so every Wait method runs into its timeout.
    if (m_listen == INVALID_SOCKET)
        return;
    m_thread = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen != INVALID_SOCKET)
        closesocket(m_listen);
}

void ScriptedPeer::Serve()
{
    SOCKET socket = INVALID_SOCKET;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop)
                return;
        }
        // Polling in 50 ms slices lets a stop request end the wait for a client.
        if (Readable(m_listen, 50)) {
            socket = accept(m_listen, nullptr, nullptr);
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bAccepted = true;
    }
    m_changed.notify_all();
    size_t expected = 0;
    bool open = socket != INVALID_SOCKET;
    for (const Step& step : m_script) {
        if (!open)
            break;
        switch (step.kind) {
        case Step::Expect:
            // Expect counts are cumulative: Expect(3) followed by Expect(4) waits until 7 bytes
            // have arrived since the connection opened.
            expected += step.count;
            open = ReadUntil(socket, expected);
            break;
        case Step::Send:
            open = send(socket, step.bytes.data(), static_cast<int>(step.bytes.size()), 0) ==
                   static_cast<int>(step.bytes.size());
            break;
        case Step::Pause:
            Sleep(static_cast<DWORD>(step.count));
            break;
        case Step::Close:
            // Only the sending side is shut, so bytes the client sends afterwards are still
            // recorded.
            shutdown(socket, SD_SEND);
            open = false;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bDone = true;
    }
    m_changed.notify_all();
    // Keeps recording until the client closes or the peer goes.
    if (socket != INVALID_SOCKET) {
        // size_t(-1) is never reached and is exempt from the timeout, so reading ends only when
        // recv fails or on stop.
        ReadUntil(socket, static_cast<size_t>(-1));
        closesocket(socket);
    }
}

bool ScriptedPeer::ReadUntil(SOCKET socket, size_t total)
{
    DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_received.size() >= total)
                return true;
            if (m_bStop)
                return false;
        }
        // Unsigned subtraction keeps the elapsed time right across a wrap of GetTickCount.
        if (total != static_cast<size_t>(-1) && GetTickCount() - start > kExpectWait)
            return false;
        if (!Readable(socket, 50))
            continue;
        char buffer[4096];
        int got = recv(socket, buffer, sizeof(buffer), 0);
        // Zero means the client closed its side; a negative value is a socket error.
        if (got <= 0)
            return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buffer, static_cast<size_t>(got));
        }
        m_changed.notify_all();
    }
}

bool ScriptedPeer::WaitForScriptDone(DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // With a predicate, wait_for returns the predicate's value, so a done flag set just at the
    // timeout still counts.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout), [this] { return m_bDone; });
}

bool ScriptedPeer::WaitForBytes(size_t count, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout),
                              [&] { return m_received.size() >= count; });
}

std::string ScriptedPeer::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool ScriptedPeer::WaitForAccepted(DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return m_bAccepted; });
}
