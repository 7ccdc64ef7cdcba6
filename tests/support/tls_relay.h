#ifndef TESTS_SUPPORT_TLS_RELAY_H
#define TESTS_SUPPORT_TLS_RELAY_H

#include <windows.h>
#include <winsock2.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A relay on 127.0.0.1 between one client and a TLS server, which passes the bytes on
// unchanged but decides how the server's bytes reach the client: as they come, in small
// pieces with pauses between them (so that records and handshake messages arrive cut),
// or held back and then sent at once (so that several records arrive in one chunk, or
// none at all). It notes the TLS records going each way.
class TlsRelay
{
public:
    struct Record
    {
        int type;
        size_t length;
    };

    explicit TlsRelay(int serverPort);
    ~TlsRelay();

    TlsRelay(const TlsRelay&) = delete;
    TlsRelay& operator=(const TlsRelay&) = delete;

    int Port() const { return m_nPort; }

    // The server's bytes go on in pieces of size bytes, pauseMs apart; 0 passes them whole.
    void SetServerPieces(size_t size, DWORD pauseMs);
    // While held, the server's bytes wait; releasing sends what waits in one piece.
    void HoldServer();
    void ReleaseServer();

    bool WaitForClientRecords(int type, size_t count, DWORD timeout);
    bool WaitForServerRecords(int type, size_t count, DWORD timeout);
    std::vector<Record> ClientRecords();
    std::vector<Record> ServerRecords();
    // Every byte the client sent.
    std::string ClientBytes();

private:
    void Serve();
    void PumpClient(SOCKET client, SOCKET server);
    void PumpServer(SOCKET server, SOCKET client);
    bool Forward(SOCKET to, const std::string& bytes);
    static void NoteRecords(std::string& pending, std::vector<Record>& records);
    bool WaitFor(const std::vector<Record>& records, int type, size_t count, DWORD timeout);

    int m_nServerPort;
    SOCKET m_listen = INVALID_SOCKET;
    int m_nPort = 0;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bStop = false;
    size_t m_nPiece = 0;
    DWORD m_dwPause = 0;
    bool m_bHeld = false;
    std::string m_held;
    std::string m_clientBytes;
    std::string m_clientPending;
    std::string m_serverPending;
    std::vector<Record> m_clientRecords;
    std::vector<Record> m_serverRecords;
};

#endif
