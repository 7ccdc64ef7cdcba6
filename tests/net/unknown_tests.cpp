/*
 * Tests the choice between interlocked and plain counting against faked version answers, and the
 * reference counting of VUnknown objects, alone and under many threads. VersionPlatform answers
 * the version query as each table row says. InterlockedPolicy decides from that answer, and the
 * parameterised test compares its answer with the row. ReleaseTest, built on LiveObjectsTest,
 * checks through a flag the test owns that an object is destroyed only when its last reference
 * goes.
 */
#include "net/unknown.h"

#include "net/platform.h"
#include "tests/support/live_objects.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Answers the version query for structures up to a size: NT 4 before its sixth service
// pack knows only the basic one, a broken query none.
class VersionPlatform : public VPlatform
{
public:
    VersionPlatform(DWORD platformId, DWORD minor, DWORD largest)
        : m_platformId(platformId), m_minor(minor), m_largest(largest)
    {
    }

    bool VersionInfo(OSVERSIONINFOW* info) override
    {
        // Fails whenever the caller's declared structure size exceeds largest, so largest 0 makes
        // every query fail, as in the "query fails" row.
        if (info->dwOSVersionInfoSize > m_largest)
            return false;
        info->dwPlatformId = m_platformId;
        // The major version is always 4; platform id and minor version alone tell the rows apart.
        info->dwMajorVersion = 4;
        info->dwMinorVersion = m_minor;
        return true;
    }

private:
    DWORD m_platformId;
    DWORD m_minor;
    DWORD m_largest;
};

const DWORD kBasic = sizeof(OSVERSIONINFOW);
const DWORD kExtended = sizeof(OSVERSIONINFOEXW);

struct PolicyCase
{
    const char* system;
    DWORD platformId;
    DWORD minor;
    DWORD largest;
    // The answer IsInterlocked must give for that row.
    bool interlocked;
};

class InterlockedPolicyTest : public ::testing::TestWithParam<PolicyCase>
{
};

TEST_P(InterlockedPolicyTest, DecidesFromThePlatform)
{
    const PolicyCase& c = GetParam();
    VersionPlatform platform(c.platformId, c.minor, c.largest);
    EXPECT_EQ(InterlockedPolicy(platform).IsInterlocked(), c.interlocked) << c.system;
}

// Per the table, Win32s and 4.0 on the 95 family answer false, minor 10 and 90 on that family
// true, and NT true with either structure size; a failing query answers false.
INSTANTIATE_TEST_SUITE_P(
    Systems, InterlockedPolicyTest,
    ::testing::Values(PolicyCase{"Win32s", VER_PLATFORM_WIN32s, 0, kBasic, false},
                      PolicyCase{"Windows 95", VER_PLATFORM_WIN32_WINDOWS, 0, kBasic, false},
                      PolicyCase{"Windows 98", VER_PLATFORM_WIN32_WINDOWS, 10, kBasic, true},
                      PolicyCase{"Windows Me", VER_PLATFORM_WIN32_WINDOWS, 90, kExtended, true},
                      PolicyCase{"NT 4 knowing only the basic structure", VER_PLATFORM_WIN32_NT, 0, kBasic,
                                 true},
                      PolicyCase{"NT family", VER_PLATFORM_WIN32_NT, 0, kExtended, true},
                      PolicyCase{"query fails", VER_PLATFORM_WIN32_NT, 0, 0, false}));

TEST(InterlockedPolicy, ThisSystemCountsInterlocked)
{
    // Instance decides from the real system, which must count as interlocked.
    EXPECT_TRUE(InterlockedPolicy::Instance().IsInterlocked());
}

class Counted : public VUnknown
{
public:
    explicit Counted(bool* destroyed) : m_pDestroyed(destroyed) {}
    // Destruction is recorded through a flag the test owns, since the object cannot be looked at
    // after delete.
    ~Counted() override { *m_pDestroyed = true; }

private:
    bool* m_pDestroyed;
};

class ReleaseTest : public LiveObjectsTest
{
};

TEST_F(ReleaseTest, KeepsTheObjectUntilTheLastReference)
{
    bool destroyed = false;
    Counted* object = new Counted(&destroyed);
    // A new object starts at one reference; AddRef and Release return the count after their
    // change.
    EXPECT_EQ(object->m_lRefCount, 1);
    EXPECT_EQ(AddRef(object), 2);

    EXPECT_EQ(Release(object), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(Release(object), 0);
    EXPECT_TRUE(destroyed);
}

TEST_F(ReleaseTest, CountsStayExactUnderManyThreads)
{
    bool destroyed = false;
    Counted* object = new Counted(&destroyed);
    // Eight threads each make 20000 paired AddRef and Release calls, so the count stays between 1
    // and 9; a lost update would destroy the object early or leave the last Release above 0.
    const int threads = 8;
    const int rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([object] {
            for (int i = 0; i < rounds; ++i) {
                AddRef(object);
                Release(object);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(Release(object), 0);
    EXPECT_TRUE(destroyed);
}

TEST(Counters, ReturnTheNewValue)
{
    // Both return the value after their change and store it, so the variable ends where it began.
    volatile LONG counter = 41;
    EXPECT_EQ(IncrementCounter(&counter), 42);
    EXPECT_EQ(DecrementCounter(&counter), 41);
    EXPECT_EQ(counter, 41);
}

} // namespace
