#include "admin/connection.h"

#include "admin/messages.h"
#include "net/params.h"

#include <string>

namespace {

void CopyVersionText(wchar_t* buffer, const std::wstring& text)
{
    buffer[text.copy(buffer, kServerVersionTextSize - 1)] = 0;
}

// The connection whose notification the running thread is delivering, if any. Kept per
// thread, so that two receivers inside notifications at once (one of them given up) never
// clear each other's mark, and so that leaving a notification touches no object that may
// have been freed meanwhile.
thread_local const VUserManagerConnection* t_pNotifying = nullptr;

// Marks the running thread as delivering a notification of connection while it dispatches.
class NotifyScope
{
public:
    explicit NotifyScope(const VUserManagerConnection* connection) : m_pOuter(t_pNotifying)
    {
        t_pNotifying = connection;
    }
    ~NotifyScope() { t_pNotifying = m_pOuter; }
    NotifyScope(const NotifyScope&) = delete;
    NotifyScope& operator=(const NotifyScope&) = delete;

private:
    const VUserManagerConnection* m_pOuter;
};

} // namespace

VUserManagerConnection::VUserManagerConnection()
    : m_nFixedValue(2), m_nSpare1(0), m_nConnectionValue(0), m_szConnectionText(), m_szSpareText1(),
      m_nSpare2(0), m_szSpareText2(), m_nSpare3(0)
{
    SetMode(FramingStuffed);
}

void VUserManagerConnection::OnConnected() {}

void VUserManagerConnection::OnCall(DWORD callId, VNetCallParams& params)
{
    NotifyScope scope(this);
    DispatchAdminMessage(callId, params, *this);
}

void VUserManagerConnection::OnDisconnected()
{
    m_nConnectionValue = 0;
    m_szConnectionText[0] = 0;
    VNetFraming::OnDisconnected();
}

int VUserManagerConnection::Request(DWORD callId, VNetCallParams& out)
{
    // The reply would have to come through the very thread that waits for it.
    if (t_pNotifying == this) {
        return -1;
    }
    VNetCallParams in;
    return Call(callId, in, &out);
}

int VUserManagerConnection::QueryServerVersion(int* value, wchar_t* versionText, wchar_t* secondText)
{
    VNetCallParams out;
    if (Request(ReqServerVersion, out) != 0) {
        return -1;
    }
    if (value) {
        *value = out.GetInt(1, 0);
    }
    if (versionText) {
        CopyVersionText(versionText, out.GetStringW(2));
    }
    if (secondText) {
        CopyVersionText(secondText, out.GetStringW(3));
    }
    return out.GetInt(0, 0);
}

int VUserManagerConnection::QueryStatistics(ServiceStatList& list)
{
    VNetCallParams out;
    if (Request(ReqStatistics, out) != 0) {
        return -1;
    }
    list.LoadFromReply(out);
    return out.GetInt(0, 0);
}
