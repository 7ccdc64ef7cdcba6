#ifndef NET_UNKNOWN_H
#define NET_UNKNOWN_H

#include <windows.h>

class VPlatform;

// Whether reference counts and other shared counters may use the processor's interlocked
// operations. Win32s and the first Windows 9x release lack usable ones, so there the
// counters are plain read-modify-write. Decided once, before the first object is counted.
class InterlockedPolicy
{
public:
    explicit InterlockedPolicy(VPlatform& platform);

    bool IsInterlocked() const { return m_bInterlocked; }

    // The process-wide decision, taken from Platform() during static initialisation.
    static const InterlockedPolicy& Instance();

private:
    bool m_bInterlocked;
};

// Adds one to a counter and returns the new value, interlocked when the policy allows.
LONG IncrementCounter(volatile LONG* counter);
// Subtracts one from a counter and returns the new value, under the same rule.
LONG DecrementCounter(volatile LONG* counter);

// Base of the reference-counted network objects. A new object holds one reference, owned
// by its creator; the Release that drops the last one deletes it.
class VUnknown
{
public:
    VUnknown();
    virtual ~VUnknown();

    VUnknown(const VUnknown&) = delete;
    VUnknown& operator=(const VUnknown&) = delete;

    volatile LONG m_lRefCount;

    // Objects alive in the process; lets tests prove that every reference was given back.
    static LONG LiveObjects();
};

// Adds a reference (IncrementCounter on the object's count) and returns the new count.
LONG AddRef(VUnknown* object);

// Drops one reference; deletes the object and returns 0 when it was the last.
LONG Release(VUnknown* object);

#endif
