#ifndef TESTS_SUPPORT_SCRIPTED_PEER_H
#define TESTS_SUPPORT_SCRIPTED_PEER_H

#include <windows.h>
#include <winsock2.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A peer on 127.0.0.1 that plays a script against the first connection it accepts: wait
// for a number of bytes, send bytes, pause, close. It records every byte it receives, also
// after the script has ended, until the client closes. Used as a SOCKS5 proxy whose every
// answer a test decides.
class ScriptedPeer
{
public:
    struct Step
    {
        enum Kind
        {
            Expect, // wait until count more bytes have come (at most 5 s)
            Send,
            Pause, // count ms
            Close
        };
        Kind kind;
        size_t count;
        std::string bytes;
    };

    static Step Expect(size_t count) { return {Step::Expect, count, {}}; }
    static Step Send(const std::string& bytes) { return {Step::Send, 0, bytes}; }
    static Step Pause(DWORD ms) { return {Step::Pause, ms, {}}; }
    static Step Close() { return {Step::Close, 0, {}}; }

    explicit ScriptedPeer(std::vector<Step> script);
    ~ScriptedPeer();

    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return m_nPort; }
    bool WaitForScriptDone(DWORD timeout);
    bool WaitForBytes(size_t count, DWORD timeout);
    // Every byte received so far.
    std::string Received();
    // Whether a connection came at all; the peer accepts on its own thread, so this may be
    // a little after the client's connect returned.
    bool WaitForAccepted(DWORD timeout);

private:
    void Serve();
    bool ReadUntil(SOCKET socket, size_t total);

    std::vector<Step> m_script;
    SOCKET m_listen = INVALID_SOCKET;
    int m_nPort = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_received;
    bool m_bAccepted = false;
    bool m_bDone = false;
    bool m_bStop = false;
};

#endif
