#ifndef TESTS_SUPPORT_ADMIN_PEER_H
#define TESTS_SUPPORT_ADMIN_PEER_H

#include "tests/support/peer_codec.h"

#include <windows.h>
#include <winsock2.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stand-in for the server's admin port on 127.0.0.1: accepts one connection after
// another on a thread of its own, records what each sends (raw bytes and decoded stuffed
// frames), answers requests from a script, and misbehaves on command. Everything it
// observes and every command concerns the connection accepted last.
class AdminPeer
{
public:
    AdminPeer();
    ~AdminPeer();

    AdminPeer(const AdminPeer&) = delete;
    AdminPeer& operator=(const AdminPeer&) = delete;

    // The port it listens on; 0 when it could not listen.
    int Port() const { return m_nPort; }

    // Every request with callId is answered with params; other requests stay unanswered.
    void SetReply(uint32_t callId, const PeerParams& params);
    // Requests with callId stay unanswered again.
    void ClearReply(uint32_t callId);
    // While stalled, replies are held back; when it ends they go out in order.
    void SetStalled(bool stalled);
    // While not reading, nothing is taken off the socket, so the sender's buffers fill.
    void SetReading(bool reading);

    int Accepted();
    bool WaitForAccepted(int count, DWORD timeout);
    bool WaitForBytes(size_t count, DWORD timeout);
    bool WaitForMessages(size_t count, DWORD timeout);
    // The client closed its end of the connection.
    bool WaitForClientClosed(DWORD timeout);
    // A connection is accepted that neither end has closed: a client's connect can
    // complete before the peer has accepted it, and commands reach only what it accepted.
    bool WaitForOpen(DWORD timeout);
    std::string Bytes();
    std::vector<PeerMessage> Messages();
    int BadFrames();

    // Commands; each is false when there is no open connection or the send failed.
    bool SendMessage(const PeerMessage& message);
    // A one-way message.
    bool SendCall(uint32_t callId, const PeerParams& params);
    bool SendBytes(const std::string& bytes);
    // Bytes that hold no frame start, so a reader must throw them away.
    bool SendGarbage(size_t count);
    // Sends the first half of the message's frame, then closes.
    bool CloseMidFrame(const PeerMessage& message);
    // Sends the bytes and closes at once.
    bool CloseAfterSending(const std::string& bytes);
    // Closes gracefully: the client sees the end after everything sent before.
    bool Close();

private:
    void Serve();
    void ServeConnection(SOCKET socket);
    void OnBytes(const char* data, size_t length);
    bool SendLocked(const std::string& bytes);
    bool SendAndClose(const std::string& bytes);

    bool m_bStarted = false;
    SOCKET m_listen = INVALID_SOCKET;
    int m_nPort = 0;
    std::thread m_thread;

    // Guards m_socket and the writing to it; taken before m_mutex, never after it.
    std::mutex m_sendMutex;
    SOCKET m_socket = INVALID_SOCKET;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bStop = false;
    bool m_bReading = true;
    bool m_bStalled = false;
    bool m_bClosing = false;
    bool m_bClientClosed = false;
    int m_nAccepted = 0;
    std::map<uint32_t, PeerParams> m_replies;
    std::vector<std::string> m_held;
    std::string m_bytes;
    std::vector<PeerMessage> m_messages;
    PeerFrameDecoder m_decoder;
};

#endif
