#ifndef TESTS_SUPPORT_REFRESH_PROBE_H
#define TESTS_SUPPORT_REFRESH_PROBE_H

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Measures how long a window's thread is busy with one refresh, seen from outside: the
// time from a request's arrival until the window's thread has taken a message sent to it
// after the reply went out. A thread that waits for its reply inside the refresh takes no
// sent message before the refresh has ended, so the time covers the reply's way, its
// reading and everything the window does with it. Runs on a thread of its own, so the
// server can answer further requests of the same refresh meanwhile.
class RefreshProbe
{
public:
    // title: the window text of the dialog (class "#32770") to probe.
    explicit RefreshProbe(const std::wstring& title);
    ~RefreshProbe();

    RefreshProbe(const RefreshProbe&) = delete;
    RefreshProbe& operator=(const RefreshProbe&) = delete;

    // The reply to the request that arrived at arrival (a QueryPerformanceCounter value)
    // has been sent; services is what it carried. Ignored while a measurement runs.
    void ReplySent(LONGLONG arrival, int services);
    // Another request arrived; a measurement under way notes it in its line.
    void OtherRequest();

private:
    void Run();

    std::wstring m_title;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bStop = false;
    bool m_bPending = false;
    LONGLONG m_arrival = 0;
    int m_nServices = 0;
    int m_nOtherRequests = 0;
};

#endif
