/*
 * Maps each key address to a pooled critical section, all under the pool's own lock: Acquire finds
 * or makes the key's section and counts one use, and Release drops a use and, at zero, moves the
 * section to the free list for reuse. KeyedLock acquires in its constructor, enters and leaves the
 * section, then unlocks before releasing in its destructor.
 */
#include "net/lockpool.h"

#include "net/unknown.h"

#include <new>

LONG PooledSection::AddUse()
{
    return IncrementCounter(&m_lUses);
}

LONG PooledSection::DropUse()
{
    return DecrementCounter(&m_lUses);
}

LockPool::~LockPool()
{
    // Sections still held by a key belong to their users and are not deleted.
    Purge(true);
    m_mapKeys.clear();
}

PooledSection* LockPool::Acquire(const void* key)
{
    ScopedLock lock(m_csPool);
    auto found = m_mapKeys.find(reinterpret_cast<UINT_PTR>(key));
    if (found != m_mapKeys.end()) {
        found->second->AddUse();
        return found->second;
    }
    PooledSection* section;
    if (!m_listFree.empty()) {
        section = m_listFree.front();
        m_listFree.pop_front();
    } else {
        // A failed allocation returns null without mapping the key.
        section = new (std::nothrow) PooledSection;
        if (!section)
            return nullptr;
    }
    section->AddUse();
    m_mapKeys[reinterpret_cast<UINT_PTR>(key)] = section;
    return section;
}

bool LockPool::Release(const void* key)
{
    ScopedLock lock(m_csPool);
    auto found = m_mapKeys.find(reinterpret_cast<UINT_PTR>(key));
    // An unknown key is not an error: Release still reports true.
    if (found == m_mapKeys.end())
        return true;
    // E.g. two Acquires on one key give 2 uses; the first Release leaves the section mapped, the
    // second moves it to the free list.
    if (found->second->DropUse() == 0) {
        m_listFree.push_back(found->second);
        m_mapKeys.erase(found);
    }
    return true;
}

void LockPool::Purge(bool all)
{
    ScopedLock lock(m_csPool);
    // With all false, 5 free sections lose 2 (rounded down) and 1 loses none.
    size_t count = all ? m_listFree.size() : m_listFree.size() / 2;
    for (; count > 0; --count) {
        delete m_listFree.front();
        m_listFree.pop_front();
    }
}

size_t LockPool::FreeCount()
{
    ScopedLock lock(m_csPool);
    return m_listFree.size();
}

size_t LockPool::KeyCount()
{
    ScopedLock lock(m_csPool);
    return m_mapKeys.size();
}

LockPool& LockPool::Instance()
{
    static LockPool pool;
    return pool;
}

KeyedLock::KeyedLock(const void* key, bool lockNow, LockPool& pool)
    : m_pool(pool), m_pKey(key), m_pSection(pool.Acquire(key)), m_bHeld(false)
{
    if (lockNow)
        Lock();
}

KeyedLock::~KeyedLock()
{
    // The section is left before the pool lock is taken, never under it.
    Unlock();
    // A null section means Acquire failed and counted no use, so there is nothing to release.
    if (m_pSection)
        m_pool.Release(m_pKey);
}

bool KeyedLock::Lock()
{
    if (!m_bHeld && m_pSection)
        m_bHeld = m_pSection->Lock(INFINITE);
    return m_bHeld;
}

bool KeyedLock::Unlock()
{
    if (m_bHeld)
        m_bHeld = !m_pSection->Unlock();
    return !m_bHeld;
}
