#ifndef TESTS_SUPPORT_TEST_CONNECTION_H
#define TESTS_SUPPORT_TEST_CONNECTION_H

#include "net/connection.h"
#include "net/sync.h"

#include <deque>
#include <functional>
#include <vector>

// An in-memory connection for tests of what sits above a connection. It runs the
// notification lifecycle on the test's own thread (Attach, Connected, Deliver, Close) and
// keeps what it is given to send. Send is answered as its mode says; a hook runs inside
// Send, on the sender's thread, so that a test can answer a request before Send returns.
class VTestConnection : public VNetConInterface
{
public:
    enum SendMode
    {
        SendWrite,  // the block is written at once and completes
        SendHold,   // the block stays queued and never completes, until Close gives it up
        SendGiveUp, // the block is accepted, then given up unwritten
    };

    VTestConnection();
    ~VTestConnection() override;

    void SetSendMode(SendMode mode);
    void SetMessageMode(bool messageMode);
    // Runs inside Send, with the bytes of each block that is written, before it completes.
    void SetOnSend(std::function<void(const std::vector<BYTE>&)> onSend);

    // As a connection attaching its factory's object: takes over the caller's reference,
    // then OnAttach, SetConnection and the user parameter.
    void Attach(VNetNotify* notify, DWORD_PTR userParam = 0);
    // The connection is up: Send accepts blocks, OnConnected.
    void Connected();
    // One received chunk, to the notification object's OnReceive.
    void Deliver(const void* data, int length);
    void Deliver(const std::vector<BYTE>& bytes);
    // The connection ends: Send refuses, queued blocks are given up, OnDisconnected, and the
    // notification object is dropped.
    void Close();

    // The bytes of every block written so far, in order.
    std::vector<std::vector<BYTE>> Written();
    // Blocks held by SendHold.
    size_t HeldCount();

    void Flush() override;
    int Start() override;
    int AttachSocket(SOCKET socket, const wchar_t* peerName, int peerPort) override;
    int Connect(const wchar_t* host, int port, DWORD_PTR userParam, const wchar_t* proxyHost, int proxyPort,
                DWORD flags) override;
    int Disconnect() override;
    int Send(VNetMessageOut* block) override;
    VNetMessageOut* PopOutgoing() override;
    void ProcessReceived() override;
    void QueueReceived(VNetMessage* block) override;
    bool IsMessageMode() override;
    void SetNotify(VNetNotify* notify) override;
    int InstallFraming() override;
    VNetNotify* GetNotify() override;
    int WaitForRelease() override;
    void OnSocketClosed() override;
    void OnSocketConnected() override;

private:
    VCriticalSection m_csState;
    volatile LONG m_lConnected;
    SendMode m_sendMode;
    bool m_bMessageMode;
    std::function<void(const std::vector<BYTE>&)> m_onSend;
    std::vector<std::vector<BYTE>> m_written;
    std::deque<VNetMessageOut*> m_held;
    std::deque<VNetMessage*> m_received;
    VCriticalSection m_csNotify;
    VNetNotify* m_pNotify;
};

#endif
