#ifndef ADMIN_CONNECTION_H
#define ADMIN_CONNECTION_H

#include "admin/records.h"
#include "admin/statistics.h"
#include "net/framing.h"

#include <windows.h>

// The callId values of the requests this client sends.
enum AdminRequestId : DWORD
{
    ReqServerVersion = 7,
    ReqStatistics = 16
};

// Size in characters of each text buffer QueryServerVersion fills: at most 254
// characters and a terminating NUL.
const int kServerVersionTextSize = 255;

// The client side of the server's administration protocol: a stuffed framing with the two
// synchronous requests the monitor sends and one notification operation per one-way
// message of the server, each an empty default for a derived class to replace. It sends
// nothing else; a request from the server gets the framing's empty reply.
class VUserManagerConnection : public VNetFraming
{
public:
    VUserManagerConnection();

    // Nothing of its own: the framing's connected handling is not needed here.
    void OnConnected() override;
    // Decodes the server's one-way messages and calls the operations below.
    void OnCall(DWORD callId, VNetCallParams& params) override;
    // Clears the connection value and text, then the framing's own handling.
    void OnDisconnected() override;

    // The notification operations run on the connection's receiver thread, which also
    // delivers the replies to requests: they must not make a request themselves (one made
    // there fails at once) and should return quickly. Records live only for the call.
    virtual void OnDumpBegin(int /*type*/) {}
    virtual void OnDumpClient(int /*type*/, VConClientInfo* /*client*/) {}
    virtual void OnDumpEnd(int /*type*/) {}
    virtual void ReservedAdmin1(DWORD) {}
    virtual void ReservedAdmin2(DWORD) {}
    virtual void ReservedAdmin3(DWORD, DWORD) {}
    virtual void ReservedAdmin4(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) {}
    virtual void ReservedAdmin5(DWORD) {}
    virtual void ReservedAdmin6(DWORD) {}
    // The result is not used.
    virtual bool OnDumpLine(LineRecord* /*line*/) { return true; }
    virtual int GetConnectionValue() { return m_nConnectionValue; }
    virtual const wchar_t* GetConnectionText() { return m_szConnectionText; }
    virtual void ReservedAdmin7(DWORD, DWORD) {}
    virtual void OnMessage1002(int /*first*/, int /*second*/) {}
    virtual void OnMessage1004(LineRecord* /*line*/) {}
    virtual void OnUserMessage1008(UserRecord* /*user*/) {}
    virtual void OnUserMessage1009(UserRecord* /*user*/) {}
    virtual void OnUserMessage1011(UserRecord* /*user*/) {}
    virtual void OnMessage1006(Message1006Record* /*record*/) {}
    virtual void OnMessage1007() {}
    virtual int GetFixedValue() { return m_nFixedValue; }

    // Request 7. Each output may be null; the texts need kServerVersionTextSize
    // characters and get at most 254 of the version text and the second text. The reply's
    // result, or -1 when the call failed (the outputs are then untouched).
    int QueryServerVersion(int* value, wchar_t* versionText, wchar_t* secondText);

    // Request 16: appends the entries of the statistics reply to list (which is not
    // emptied). The reply's result, or -1 when the call failed (the list is untouched).
    int QueryStatistics(ServiceStatList& list);

protected:
    int m_nFixedValue;
    DWORD m_nSpare1;
    int m_nConnectionValue;
    wchar_t m_szConnectionText[100];
    wchar_t m_szSpareText1[100];
    DWORD m_nSpare2;
    wchar_t m_szSpareText2[100];
    DWORD m_nSpare3;

private:
    // Call with an empty in-list; fails at once on a thread inside one of its notifications.
    int Request(DWORD callId, VNetCallParams& out);
};

#endif
