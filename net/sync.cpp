/*
 * VSyncObject waits on a kernel handle it closes itself; VCriticalSection ignores the handle and
 * uses a critical section instead. ScopedLock locks with no time-out and records whether it got
 * the lock.
 */
#include "net/sync.h"

VSyncObject::VSyncObject() : m_hObject(nullptr) {}

bool VSyncObject::Lock(DWORD timeout)
{
    return WaitForSingleObject(m_hObject, timeout) == WAIT_OBJECT_0;
}

VSyncObject::~VSyncObject()
{
    if (m_hObject) {
        CloseHandle(m_hObject);
        m_hObject = nullptr;
    }
}

VCriticalSection::VCriticalSection()
{
    InitializeCriticalSection(&m_cs);
}

VCriticalSection::~VCriticalSection()
{
    DeleteCriticalSection(&m_cs);
}

bool VCriticalSection::Lock(DWORD)
{
    EnterCriticalSection(&m_cs);
    return true;
}

bool VCriticalSection::Unlock()
{
    LeaveCriticalSection(&m_cs);
    return true;
}

ScopedLock::ScopedLock(VSyncObject& object) : m_object(object), m_bHeld(object.Lock(INFINITE)) {}

ScopedLock::~ScopedLock()
{
    Unlock();
}

bool ScopedLock::Unlock()
{
    // A failed Unlock leaves m_bHeld true, so the destructor tries to release the lock again.
    if (m_bHeld)
        m_bHeld = !m_object.Unlock();
    return !m_bHeld;
}
