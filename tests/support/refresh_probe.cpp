/*
 * The constructor starts Run on a thread of its own. ReplySent arms one measurement under m_mutex
 * and wakes Run, and OtherRequest counts requests while a measurement is armed. Run finds the
 * dialog, sends it WM_NULL, and prints one line when the message is taken. m_bPending stays true
 * until Run has finished, so replies in the meantime are ignored. The destructor sets m_bStop and
 * joins, which can wait for a probe still under way.
 */
#include "tests/support/refresh_probe.h"

#include <cstdio>

namespace {

// A refresh that has not ended by then is not measured.
const UINT kProbeTimeoutMs = 30000;

} // namespace

RefreshProbe::RefreshProbe(const std::wstring& title) : m_title(title), m_thread(&RefreshProbe::Run, this) {}

RefreshProbe::~RefreshProbe()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void RefreshProbe::ReplySent(LONGLONG arrival, int services)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first reply of a measurement counts; later ones must not move m_arrival.
        if (m_bPending)
            return;
        m_bPending = true;
        m_arrival = arrival;
        m_nServices = services;
        // Requests are counted afresh for each measurement.
        m_nOtherRequests = 0;
    }
    m_changed.notify_all();
}

void RefreshProbe::OtherRequest()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bPending)
        ++m_nOtherRequests;
}

void RefreshProbe::Run()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_bStop || m_bPending; });
        if (m_bStop)
            return;
        // The lock is dropped for the probe, so ReplySent and OtherRequest never block on the
        // dialog.
        lock.unlock();
        const HWND window = FindWindowW(L"#32770", m_title.c_str());
        DWORD_PTR result = 0;
        const bool taken =
            window && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kProbeTimeoutMs, &result) != 0;
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        lock.lock();
        if (taken) {
            // Counter ticks become milliseconds: 50000 ticks at a frequency of 10,000,000 give
            // 5.000 ms.
            const double ms = static_cast<double>(now.QuadPart - m_arrival) * 1000.0 /
                              static_cast<double>(frequency.QuadPart);
            // The third number counts the requests that came within the measured time.
            std::printf("refresh %d %.3f %d\n", m_nServices, ms, m_nOtherRequests);
            std::fflush(stdout);
        }
        // The flag is cleared even when the dialog was not found or timed out, so the next reply
        // can arm a new measurement.
        m_bPending = false;
    }
}
