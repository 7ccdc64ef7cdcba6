#ifndef TESTS_SUPPORT_FREED_OBJECT_H
#define TESTS_SUPPORT_FREED_OBJECT_H

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

// Room for one object that a test frees while other threads may still hold its address,
// as the monitor deletes its status dialog at exit. Once freed, the room is filled with a
// pattern that faults when it is used as a pointer, so a virtual call through the freed
// object crashes the test, and a write to it shows in Untouched.
template <class T> class FreedObjectRoom
{
public:
    FreedObjectRoom() = default;
    FreedObjectRoom(const FreedObjectRoom&) = delete;
    FreedObjectRoom& operator=(const FreedObjectRoom&) = delete;

    template <class... Args> T* Make(Args&&... args)
    {
        m_pObject = new (m_bytes) T(std::forward<Args>(args)...);
        return m_pObject;
    }

    // Destroys the object, as delete would, and fills its room.
    void Free()
    {
        m_pObject->~T();
        m_pObject = nullptr;
        std::memset(m_bytes, kFreed, sizeof(m_bytes));
    }

    bool IsFreed() const { return m_pObject == nullptr; }

    // Nothing has written to the room since Free.
    bool Untouched() const
    {
        return std::all_of(m_bytes, m_bytes + sizeof(m_bytes), [](unsigned char b) { return b == kFreed; });
    }

private:
    static const unsigned char kFreed = 0xA5;
    alignas(T) unsigned char m_bytes[sizeof(T)];
    T* m_pObject = nullptr;
};

#endif
