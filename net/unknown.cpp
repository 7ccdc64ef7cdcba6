/*
 * Decides once per process whether shared counters use interlocked operations, and counts
 * references and live objects. IncrementCounter and DecrementCounter consult the policy on every
 * call, and AddRef and Release go through them, while the live-object count is always changed and
 * read with interlocked calls whatever the policy says.
 */
#include "net/unknown.h"

#include "net/platform.h"

namespace {

volatile LONG g_lLiveObjects = 0;

// Taken during static initialisation, so that the decision precedes the first count.
const InterlockedPolicy& g_policyAtStart = InterlockedPolicy::Instance();

} // namespace

InterlockedPolicy::InterlockedPolicy(VPlatform& platform)
{
    // The basic structure, which every system knows. A failed query leaves it zeroed,
    // which reads as Win32s: plain counters.
    OSVERSIONINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    platform.VersionInfo(&info);
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        m_bInterlocked = false;
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        // Minor version 0 gives plain counters; a later Windows 9x release with minor version 10
        // gives interlocked ones.
        m_bInterlocked = info.dwMinorVersion != 0;
        break;
    default:
        m_bInterlocked = true;
        break;
    }
}

const InterlockedPolicy& InterlockedPolicy::Instance()
{
    // A function-local static, built on the first call and shared by all later ones;
    // g_policyAtStart makes that first call happen during static initialisation.
    static const InterlockedPolicy policy(Platform());
    return policy;
}

LONG IncrementCounter(volatile LONG* counter)
{
    if (InterlockedPolicy::Instance().IsInterlocked())
        return InterlockedIncrement(counter);
    // A plain read then write, not atomic.
    LONG value = *counter + 1;
    *counter = value;
    return value;
}

LONG DecrementCounter(volatile LONG* counter)
{
    if (InterlockedPolicy::Instance().IsInterlocked())
        return InterlockedDecrement(counter);
    LONG value = *counter - 1;
    *counter = value;
    return value;
}

VUnknown::VUnknown() : m_lRefCount(1)
{
    InterlockedIncrement(&g_lLiveObjects);
}

VUnknown::~VUnknown()
{
    m_lRefCount = 0;
    InterlockedDecrement(&g_lLiveObjects);
}

LONG VUnknown::LiveObjects()
{
    // Exchanging 0 for 0 changes nothing and returns the current value as one atomic read.
    return InterlockedCompareExchange(&g_lLiveObjects, 0, 0);
}

LONG AddRef(VUnknown* object)
{
    return IncrementCounter(&object->m_lRefCount);
}

LONG Release(VUnknown* object)
{
    LONG count = DecrementCounter(&object->m_lRefCount);
    // The count that reaches 0 here deletes the object, so the caller must not touch it
    // afterwards.
    if (count == 0)
        delete object;
    return count;
}
