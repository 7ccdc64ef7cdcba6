/*
 * Accepts one client on a loopback listening port, connects it to a given loopback server port and
 * copies bytes both ways, counting TLS records in each direction. Serve runs on m_thread: it pumps
 * server-to-client itself and starts a second thread for client-to-server. One mutex guards the
 * stop flag, piece and pause settings, the hold flag, the held server bytes and the record lists.
 * m_changed is notified whenever records may have been added, which is what WaitFor sleeps on.
 * Server bytes always pass through m_held, so HoldServer only stops that buffer from being
 * drained.
 */
#include "tests/support/tls_relay.h"

#include "tests/support/loopback_socket.h"

#include <chrono>

TlsRelay::TlsRelay(int serverPort) : m_nServerPort(serverPort)
{
    // When listening fails no thread starts; the destructor's joinable check then skips the join.
    m_listen = ListenOnLoopback(m_nPort);
    if (m_listen == INVALID_SOCKET)
        return;
    m_thread = std::thread([this] { Serve(); });
}

TlsRelay::~TlsRelay()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The threads see the flag at their next loop check, which the short readability waits
        // keep frequent.
        m_bStop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Closed only after the join, so Serve is no longer using it.
    if (m_listen != INVALID_SOCKET)
        closesocket(m_listen);
}

void TlsRelay::SetServerPieces(size_t size, DWORD pauseMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nPiece = size;
    m_dwPause = pauseMs;
}

void TlsRelay::HoldServer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHeld = true;
}

void TlsRelay::ReleaseServer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bHeld = false;
    }
    m_changed.notify_all();
}

void TlsRelay::Serve()
{
    SOCKET client = INVALID_SOCKET;
    while (client == INVALID_SOCKET) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop)
                return;
        }
        // Short bounded checks instead of a blocking accept, so a stop is noticed while no client
        // has come.
        if (Readable(m_listen, 50))
            client = accept(m_listen, nullptr, nullptr);
    }
    // Only one client is served; when the server connect fails the client is closed at once.
    SOCKET server = ConnectToLoopback(m_nServerPort);
    if (server != INVALID_SOCKET) {
        // The lambda holds the sockets by reference; joining before closesocket keeps them valid
        // and open for the whole pump.
        std::thread toServer([&] { PumpClient(client, server); });
        PumpServer(server, client);
        toServer.join();
        closesocket(server);
    }
    closesocket(client);
}

void TlsRelay::PumpClient(SOCKET client, SOCKET server)
{
    char buffer[16384];
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop)
                break;
        }
        if (!Readable(client, 50))
            continue;
        int got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
            break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // m_clientBytes keeps everything the client sent; m_clientPending keeps only bytes not
            // yet parsed into whole records.
            m_clientBytes.append(buffer, static_cast<size_t>(got));
            m_clientPending.append(buffer, static_cast<size_t>(got));
            NoteRecords(m_clientPending, m_clientRecords);
        }
        m_changed.notify_all();
        // Bytes go on unchanged as received; a failed send, or the client ending or failing, stops
        // this direction, and shutdown passes the end on to the server.
        if (!Forward(server, std::string(buffer, static_cast<size_t>(got))))
            break;
    }
    shutdown(server, SD_SEND);
}

void TlsRelay::PumpServer(SOCKET server, SOCKET client)
{
    char buffer[16384];
    bool open = true;
    for (;;) {
        std::string out;
        size_t piece;
        DWORD pause;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // After the server closes, the loop keeps running until m_held is drained, so bytes
            // read before the close still reach the client once any hold is released.
            if (m_bStop || (!open && m_held.empty()))
                break;
            if (!m_bHeld && !m_held.empty()) {
                // Swapping takes the whole buffer and leaves m_held empty under one lock.
                out.swap(m_held);
            }
            piece = m_nPiece;
            pause = m_dwPause;
        }
        if (!out.empty()) {
            if (piece == 0) {
                Forward(client, out);
            } else {
                // With 10 bytes and piece 4 the client gets pieces of 4, 4 and 2, each followed by
                // the pause; substr clamps the last piece, and send failures are not checked.
                for (size_t at = 0; at < out.size(); at += piece) {
                    Forward(client, out.substr(at, piece));
                    Sleep(pause);
                }
            }
            continue;
        }
        if (!open) {
            Sleep(20);
            continue;
        }
        if (!Readable(server, 20))
            continue;
        int got = recv(server, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            // The server ended or failed: reading stops, but held bytes are still drained.
            open = false;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Server bytes are not forwarded here, only queued, so hold and piece settings apply
            // to all of them.
            m_held.append(buffer, static_cast<size_t>(got));
            m_serverPending.append(buffer, static_cast<size_t>(got));
            NoteRecords(m_serverPending, m_serverRecords);
        }
        m_changed.notify_all();
    }
    shutdown(client, SD_SEND);
}

bool TlsRelay::Forward(SOCKET to, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        int sent = send(to, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
        if (sent <= 0)
            return false;
        at += static_cast<size_t>(sent);
    }
    return true;
}

void TlsRelay::NoteRecords(std::string& pending, std::vector<Record>& records)
{
    // A TLS record header is 5 bytes: type at offset 0 and a big-endian length at offsets 3 and 4.
    // A length of 256 (bytes 0x01, 0x00) needs 261 bytes buffered; a partial record stays in
    // pending until more arrives.
    while (pending.size() >= 5) {
        size_t length = static_cast<unsigned char>(pending[3]) << 8 | static_cast<unsigned char>(pending[4]);
        if (pending.size() < 5 + length)
            return;
        records.push_back({static_cast<unsigned char>(pending[0]), length});
        pending.erase(0, 5 + length);
    }
}

bool TlsRelay::WaitFor(const std::vector<Record>& records, int type, size_t count, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts every record of the type seen since the start, not just those since the call; false
    // when timeout milliseconds pass first.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout), [&] {
        size_t seen = 0;
        for (const Record& record : records)
            seen += record.type == type ? 1 : 0;
        return seen >= count;
    });
}

bool TlsRelay::WaitForClientRecords(int type, size_t count, DWORD timeout)
{
    return WaitFor(m_clientRecords, type, count, timeout);
}

bool TlsRelay::WaitForServerRecords(int type, size_t count, DWORD timeout)
{
    return WaitFor(m_serverRecords, type, count, timeout);
}

std::vector<TlsRelay::Record> TlsRelay::ClientRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy taken under the lock, as do the other accessors.
    return m_clientRecords;
}

std::vector<TlsRelay::Record> TlsRelay::ServerRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverRecords;
}

std::string TlsRelay::ClientBytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clientBytes;
}
