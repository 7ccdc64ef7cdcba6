#ifndef NET_SYNC_H
#define NET_SYNC_H

#include <windows.h>

// A lock. The base waits on a kernel object; VCriticalSection has none and overrides it.
class VSyncObject
{
public:
    VSyncObject();

    VSyncObject(const VSyncObject&) = delete;
    VSyncObject& operator=(const VSyncObject&) = delete;

    // Waits at most timeout ms (INFINITE waits for ever); true only when the lock was taken.
    virtual bool Lock(DWORD timeout);
    // Kept for the slot order of derived classes; does nothing.
    virtual bool Reserved(DWORD, DWORD) { return true; }
    virtual bool Unlock() = 0;
    // Closes the handle, if any.
    virtual ~VSyncObject();

protected:
    HANDLE m_hObject;
};

// A critical section: re-entrant for its owner, and Lock always waits, whatever the time-out.
class VCriticalSection : public VSyncObject
{
public:
    VCriticalSection();
    ~VCriticalSection() override;

    bool Lock(DWORD timeout = INFINITE) override;
    bool Unlock() override;

private:
    CRITICAL_SECTION m_cs;
};

// Holds a lock from its construction until Unlock or the end of its scope.
class ScopedLock
{
public:
    explicit ScopedLock(VSyncObject& object);
    ~ScopedLock();

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    // Gives the lock back early; true when it is no longer held.
    bool Unlock();

private:
    VSyncObject& m_object;
    bool m_bHeld;
};

#endif
