#ifndef NET_LOCKPOOL_H
#define NET_LOCKPOOL_H

#include "net/sync.h"

#include <windows.h>

#include <list>
#include <map>

// A critical section of the pool with the number of keys' users that hold it.
class PooledSection : public VCriticalSection
{
public:
    PooledSection() : m_lUses(0) {}

    LONG AddUse();
    LONG DropUse();

private:
    volatile LONG m_lUses;
};

// One critical section per key address, made on demand and kept for reuse when the key's
// last user lets go, so that code can serialise work on an object that has no lock of its own.
class LockPool
{
public:
    LockPool() = default;
    ~LockPool();

    LockPool(const LockPool&) = delete;
    LockPool& operator=(const LockPool&) = delete;

    // The key's section with one more use; null only when a new section cannot be made.
    PooledSection* Acquire(const void* key);
    // Drops one use of the key's section; at the last, the section goes to the free list.
    bool Release(const void* key);
    // Deletes free sections from the front: all of them, or half (rounded down).
    void Purge(bool all);

    size_t FreeCount();
    size_t KeyCount();

    static LockPool& Instance();

private:
    VCriticalSection m_csPool;
    std::list<PooledSection*> m_listFree;
    std::map<UINT_PTR, PooledSection*> m_mapKeys;
};

// Holds the pool's section for one key; gives it back when it goes.
class KeyedLock
{
public:
    KeyedLock(const void* key, bool lockNow, LockPool& pool = LockPool::Instance());
    ~KeyedLock();

    KeyedLock(const KeyedLock&) = delete;
    KeyedLock& operator=(const KeyedLock&) = delete;

    // Takes the section (waits for ever) unless held; returns whether it is held.
    bool Lock();
    // Gives the section back if held; true when it is no longer held.
    bool Unlock();

private:
    LockPool& m_pool;
    const void* m_pKey;
    PooledSection* m_pSection;
    bool m_bHeld;
};

#endif
