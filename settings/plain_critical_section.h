#ifndef SETTINGS_PLAIN_CRITICAL_SECTION_H
#define SETTINGS_PLAIN_CRITICAL_SECTION_H

#include <windows.h>

// A Windows critical section and nothing more: no virtual operations, no time-out. The
// thread that holds it may enter it again and leaves it as often as it entered.
class PlainCriticalSection
{
public:
    PlainCriticalSection() { InitializeCriticalSection(&m_section); }
    ~PlainCriticalSection() { DeleteCriticalSection(&m_section); }
    PlainCriticalSection(const PlainCriticalSection&) = delete;
    PlainCriticalSection& operator=(const PlainCriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&m_section); }
    void Leave() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

#endif
