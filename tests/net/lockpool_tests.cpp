/*
 * Exercises a pool mapping key addresses to shared sections: Acquire counts users per key, the
 * last Release moves its section to a free list that new keys reuse oldest first, and Purge
 * deletes free sections from the front. KeyedLock ties a key's section to locking, and the tests
 * check that only holders of one key exclude each other.
 */
#include "net/lockpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Only the addresses serve as keys; the values are never read.
int g_keys[8];

TEST(LockPool, OneKeySharesOneSectionUntilItsLastUserGoes)
{
    LockPool pool;
    PooledSection* first = pool.Acquire(&g_keys[0]);
    PooledSection* second = pool.Acquire(&g_keys[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(pool.Acquire(&g_keys[1]), first) << "another key, another section";

    pool.Release(&g_keys[0]);
    EXPECT_EQ(pool.KeyCount(), 2u);
    EXPECT_EQ(pool.FreeCount(), 0u);
    pool.Release(&g_keys[0]);
    EXPECT_EQ(pool.KeyCount(), 1u);
    EXPECT_EQ(pool.FreeCount(), 1u);
    pool.Release(&g_keys[1]);
}

TEST(LockPool, ANewKeyGetsTheOldestFreeSection)
{
    LockPool pool;
    PooledSection* a = pool.Acquire(&g_keys[0]);
    PooledSection* b = pool.Acquire(&g_keys[1]);
    pool.Release(&g_keys[0]);
    pool.Release(&g_keys[1]);

    // The free list keeps release order, so a, released first, goes to the first new key.
    EXPECT_EQ(pool.Acquire(&g_keys[2]), a);
    EXPECT_EQ(pool.Acquire(&g_keys[3]), b);
    EXPECT_EQ(pool.FreeCount(), 0u);
    pool.Release(&g_keys[2]);
    pool.Release(&g_keys[3]);
}

TEST(LockPool, ReleaseOfAnUnknownKeyChangesNothing)
{
    LockPool pool;
    PooledSection* held = pool.Acquire(&g_keys[0]);
    // Release answers true even for a key with no section.
    EXPECT_TRUE(pool.Release(&g_keys[1]));
    EXPECT_EQ(pool.KeyCount(), 1u);
    EXPECT_EQ(pool.FreeCount(), 0u);
    EXPECT_EQ(pool.Acquire(&g_keys[0]), held);
    pool.Release(&g_keys[0]);
    pool.Release(&g_keys[0]);
}

struct PurgeCase
{
    int freeSections;
    bool all;
    size_t kept;
};

class LockPoolPurge : public ::testing::TestWithParam<PurgeCase>
{
};

TEST_P(LockPoolPurge, DeletesFromTheFront)
{
    const PurgeCase& c = GetParam();
    LockPool pool;
    PooledSection* inUse = pool.Acquire(&g_keys[7]);
    std::vector<PooledSection*> freed;
    for (int i = 0; i < c.freeSections; ++i)
        freed.push_back(pool.Acquire(&g_keys[i]));
    for (int i = 0; i < c.freeSections; ++i)
        pool.Release(&g_keys[i]);

    pool.Purge(c.all);

    ASSERT_EQ(pool.FreeCount(), c.kept);
    EXPECT_EQ(pool.KeyCount(), 1u) << "a section in use is never purged";
    EXPECT_EQ(pool.Acquire(&g_keys[7]), inUse);
    // The survivors are the back of the list, still oldest first.
    for (size_t i = 0; i < c.kept; ++i)
        EXPECT_EQ(pool.Acquire(&g_keys[i]), freed[freed.size() - c.kept + i]);
}

// In these cases a partial purge deletes half the free sections, rounded down: 5 leave 3, 4 leave
// 2, 1 leaves 1; with the flag set all 5 go.
INSTANTIATE_TEST_SUITE_P(Cases, LockPoolPurge,
                         ::testing::Values(PurgeCase{5, false, 3}, PurgeCase{4, false, 2},
                                           PurgeCase{1, false, 1}, PurgeCase{0, false, 0},
                                           PurgeCase{5, true, 0}));

TEST(KeyedLock, TwoHoldersOfOneKeyUseOneSectionAndFreeItAfterBoth)
{
    LockPool pool;
    {
        KeyedLock first(&g_keys[0], true, pool);
        {
            // Built with false, this holder does not lock, so the thread holding key 0 does not
            // block on it; both still count as users of one section.
            KeyedLock second(&g_keys[0], false, pool);
            EXPECT_EQ(pool.KeyCount(), 1u);
        }
        EXPECT_EQ(pool.KeyCount(), 1u);
        EXPECT_EQ(pool.FreeCount(), 0u);
    }
    EXPECT_EQ(pool.KeyCount(), 0u);
    EXPECT_EQ(pool.FreeCount(), 1u);
}

TEST(KeyedLock, ExcludesHoldersOfTheSameKeyOnly)
{
    LockPool pool;
    std::unique_ptr<KeyedLock> held(new KeyedLock(&g_keys[0], true, pool));
    std::atomic<bool> sameKeyIn(false);
    std::atomic<bool> otherKeyIn(false);
    std::thread sameKey([&] {
        KeyedLock lock(&g_keys[0], true, pool);
        sameKeyIn = true;
    });
    std::thread otherKey([&] {
        KeyedLock lock(&g_keys[1], true, pool);
        otherKeyIn = true;
    });
    otherKey.join();
    EXPECT_TRUE(otherKeyIn);
    // 100 ms gives the same-key thread time to get in, had exclusion failed.
    Sleep(100);
    EXPECT_FALSE(sameKeyIn);
    held.reset();
    sameKey.join();
    EXPECT_TRUE(sameKeyIn);
}

TEST(KeyedLock, LockAndUnlockAreNotRepeated)
{
    LockPool pool;
    KeyedLock lock(&g_keys[0], false, pool);
    EXPECT_TRUE(lock.Lock());
    // A second Lock still returns true but does not enter the section again, as the thread below
    // shows.
    EXPECT_TRUE(lock.Lock());
    EXPECT_TRUE(lock.Unlock());
    EXPECT_TRUE(lock.Unlock());

    // Held once only: another thread gets the section now.
    std::thread other([&pool] { KeyedLock again(&g_keys[0], true, pool); });
    other.join();
}

} // namespace
