#ifndef NET_NOTIFY_H
#define NET_NOTIFY_H

#include "net/sync.h"
#include "net/unknown.h"

#include <windows.h>

class VNetCallParams;
class VNetConInterface;

// What a connection tells its owner: every received chunk, its start and its end. Holds a
// counted reference to the connection, through which it sends. Every notification is an
// empty default; the framing layer derives from it.
class VNetNotify : public VUnknown
{
public:
    VNetNotify();
    ~VNetNotify() override;

    // Receiver thread, once per received chunk, in order of arrival.
    virtual void OnReceive(const BYTE* data, int length);
    virtual void ReservedNotify1(DWORD, DWORD, DWORD, DWORD) {}
    // The connection has just taken this object from its instance's factory.
    virtual void OnAttach();
    // One complete payload, from a derived class's frame reader.
    virtual void OnMessage(const BYTE* data, int length);
    virtual int ReservedNotify2() { return 0; }
    // I/O thread, as the connection starts.
    virtual void OnConnected();
    virtual void ReservedNotify3() {}
    // A one-way message from the peer.
    virtual void OnCall(DWORD callId, VNetCallParams& params);
    // A request from the peer; what is left in out goes back as the reply.
    virtual void OnRequest(DWORD callId, VNetCallParams& in, VNetCallParams& out);
    virtual int ReservedNotify4(DWORD, DWORD, DWORD) { return 0; }
    // I/O thread, as the connection ends, after the receiver thread has ended.
    virtual void OnDisconnected();

    // The connection with a reference added for the caller, or null.
    VNetConInterface* GetConnection();
    // Drops the held connection and holds connection (may be null) with a reference of its own.
    void SetConnection(VNetConInterface* connection);
    // False without a connection, else whether the connection delivers whole frames.
    bool IsMessageMode();

    // Instance number: the count of notify objects made before this one.
    LONG m_lInstance;
    DWORD_PTR m_pUserParam;
    // Peer and local address, filled only for connections accepted by the listening side.
    wchar_t m_szPeerHost[512];
    int m_nPeerPort;
    wchar_t m_szLocalAddress[512];
    int m_nLocalPort;

private:
    VCriticalSection m_csConnection;
    VNetConInterface* m_pConnection;
};

#endif
