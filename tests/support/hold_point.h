#ifndef TESTS_SUPPORT_HOLD_POINT_H
#define TESTS_SUPPORT_HOLD_POINT_H

#include <windows.h>

// A place where a thread under test stops until the test lets it go: the thread says it
// has arrived and waits, at most maxWaitMs, so that a failing test cannot hang it there.
// A point made open lets threads pass (still saying so) until Close.
class HoldPoint
{
public:
    explicit HoldPoint(DWORD maxWaitMs = 10000, bool open = false)
        : m_dwMaxWait(maxWaitMs), m_hArrived(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_hLetGo(CreateEventW(nullptr, TRUE, open, nullptr))
    {
    }
    ~HoldPoint()
    {
        CloseHandle(m_hArrived);
        CloseHandle(m_hLetGo);
    }
    HoldPoint(const HoldPoint&) = delete;
    HoldPoint& operator=(const HoldPoint&) = delete;

    // On the thread under test.
    void Stop()
    {
        SetEvent(m_hArrived);
        WaitForSingleObject(m_hLetGo, m_dwMaxWait);
    }

    bool WaitForArrival(DWORD timeoutMs)
    {
        return WaitForSingleObject(m_hArrived, timeoutMs) == WAIT_OBJECT_0;
    }
    void LetGo() { SetEvent(m_hLetGo); }
    // The next thread to come stops, and its arrival is the one waited for.
    void Close()
    {
        ResetEvent(m_hLetGo);
        ResetEvent(m_hArrived);
    }

private:
    DWORD m_dwMaxWait;
    HANDLE m_hArrived;
    HANDLE m_hLetGo;
};

#endif
