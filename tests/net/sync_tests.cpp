/*
 * Tests the locking primitives. VCriticalSection waits with no time-out and can be taken again by
 * the thread that holds it. ScopedLock takes a VSyncObject with no time-out and gives it back at
 * most once. VSyncObject's own Lock waits on its kernel handle, shown through two small subclasses
 * that count calls or wrap an event.
 */
#include "net/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Takes cs on another thread; done is set once it has it.
std::thread LockElsewhere(VCriticalSection& cs, std::atomic<bool>& done, DWORD timeout)
{
    // done holds the result of Lock, and Unlock runs either way.
    return std::thread([&cs, &done, timeout] {
        bool locked = cs.Lock(timeout);
        done = locked;
        cs.Unlock();
    });
}

TEST(VCriticalSection, LockWaitsWhateverTheTimeout)
{
    VCriticalSection cs;
    ASSERT_TRUE(cs.Lock(INFINITE));
    std::atomic<bool> done(false);
    std::thread other = LockElsewhere(cs, done, 0);
    Sleep(100);
    EXPECT_FALSE(done) << "a time-out of 0 must not give up";
    cs.Unlock();
    other.join();
    EXPECT_TRUE(done);
}

TEST(VCriticalSection, IsReentrantAndNeedsOneUnlockPerLock)
{
    VCriticalSection cs;
    EXPECT_TRUE(cs.Lock(INFINITE));
    EXPECT_TRUE(cs.Lock(INFINITE));
    // Two locks and one unlock leave the section held, so the other thread must still wait.
    EXPECT_TRUE(cs.Unlock());

    std::atomic<bool> done(false);
    std::thread other = LockElsewhere(cs, done, INFINITE);
    Sleep(100);
    EXPECT_FALSE(done) << "still held once";
    EXPECT_TRUE(cs.Unlock());
    other.join();
    EXPECT_TRUE(done);
}

// Counts the calls a holder makes; Lock succeeds or fails as told.
class CountingLock : public VSyncObject
{
public:
    explicit CountingLock(bool lockSucceeds) : m_bLockSucceeds(lockSucceeds) {}

    bool Lock(DWORD timeout) override
    {
        ++locks;
        lastTimeout = timeout;
        return m_bLockSucceeds;
    }
    bool Unlock() override
    {
        ++unlocks;
        return true;
    }

    int locks = 0;
    int unlocks = 0;
    DWORD lastTimeout = 0;

private:
    bool m_bLockSucceeds;
};

TEST(ScopedLock, LocksForEverAndUnlocksOnceWhenItGoes)
{
    CountingLock lock(true);
    {
        ScopedLock holder(lock);
        EXPECT_EQ(lock.locks, 1);
        EXPECT_EQ(lock.lastTimeout, INFINITE);
    }
    EXPECT_EQ(lock.unlocks, 1);
}

TEST(ScopedLock, AnEarlyUnlockIsNotRepeated)
{
    CountingLock lock(true);
    {
        ScopedLock holder(lock);
        // The second call still returns true but must not reach the lock again.
        EXPECT_TRUE(holder.Unlock());
        EXPECT_TRUE(holder.Unlock());
    }
    EXPECT_EQ(lock.unlocks, 1);
}

TEST(ScopedLock, NeverUnlocksWhatItDidNotGet)
{
    CountingLock lock(false);
    {
        ScopedLock holder(lock);
        // With Lock failing, the holder's Unlock returns true without calling the lock's Unlock,
        // and the holder's end adds no call either.
        EXPECT_TRUE(holder.Unlock());
    }
    EXPECT_EQ(lock.unlocks, 0);
}

// A lock over a kernel event, to show the base's wait.
class EventLock : public VSyncObject
{
public:
    // An auto-reset event that starts unsignalled: a successful wait resets it, so each Signal
    // allows one Lock.
    EventLock() { m_hObject = CreateEventW(nullptr, FALSE, FALSE, nullptr); }
    void Signal() { SetEvent(m_hObject); }
    bool Unlock() override { return true; }
};

TEST(VSyncObject, LockIsTrueOnlyWhenTheObjectIsSignalled)
{
    EventLock lock;
    EXPECT_FALSE(lock.Lock(0));
    lock.Signal();
    EXPECT_TRUE(lock.Lock(0));
}

} // namespace
