/*
 * Tests when StartWinsock accepts or refuses a WinSock start, and what the library's network
 * instance can do before and after a start. FakeWinsock is installed with SetPlatform for each
 * test. It counts startup and cleanup calls and can fail, throw or report another version.
 * TearDown stops WinSock while the fake is still installed and then puts the previous platform
 * back, so no test leaves a start behind.
 */
#include "net/winsock.h"

#include "net/net.h"
#include "net/platform.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Stands for a WinSock that answers as the test says; the real one starts underneath, so
// that the library's cleanup has a start to end.
class FakeWinsock : public VPlatform
{
public:
    int WsaStartup(WORD version, WSADATA* data) override
    {
        // Counted before any failure, so a refused start still shows its one call.
        ++m_nStartups;
        if (m_bThrow)
            throw std::runtime_error("winsock");
        if (m_nResult != 0)
            return m_nResult;
        int result = VPlatform::WsaStartup(version, data);
        // Overwritten after the real start, so the library sees the version the test chose while a
        // real start exists for cleanup to end.
        data->wVersion = m_wReported;
        return result;
    }
    int WsaCleanup() override
    {
        ++m_nCleanups;
        return VPlatform::WsaCleanup();
    }

    WORD m_wReported = MAKEWORD(2, 2);
    int m_nResult = 0;
    bool m_bThrow = false;
    int m_nStartups = 0;
    int m_nCleanups = 0;
};

class WinsockStart : public ::testing::Test
{
protected:
    // SetPlatform returns the platform it replaces, which TearDown restores.
    void SetUp() override { m_pPrevious = SetPlatform(&m_fake); }
    void TearDown() override
    {
        StopWinsock();
        SetPlatform(m_pPrevious);
    }

    FakeWinsock m_fake;
    VPlatform* m_pPrevious = nullptr;
};

struct RefusedStart
{
    const char* name;
    WORD reported;
    int result;
    bool raises;
    // Cleanups StartWinsock itself must make: 1 when the real start succeeded but the version was
    // refused, 0 when startup failed or threw.
    int cleanups;
};

class WinsockRefused : public WinsockStart, public ::testing::WithParamInterface<RefusedStart>
{
};

TEST_P(WinsockRefused, FailsAndEndsWhatItStarted)
{
    const RefusedStart& c = GetParam();
    m_fake.m_wReported = c.reported;
    m_fake.m_nResult = c.result;
    m_fake.m_bThrow = c.raises;

    // 0 means refused in every row, including the throwing one, so the exception does not leave
    // StartWinsock.
    EXPECT_EQ(StartWinsock(), 0);
    EXPECT_FALSE(IsWinsockStarted());
    EXPECT_EQ(m_fake.m_nCleanups, c.cleanups);
    StopWinsock();
    EXPECT_EQ(m_fake.m_nCleanups, c.cleanups) << "nothing to stop after a failed start";
}

INSTANTIATE_TEST_SUITE_P(
    OnlyVersion22, WinsockRefused,
    ::testing::Values(RefusedStart{"Version21", MAKEWORD(2, 1), 0, false, 1},
                      RefusedStart{"Version11", MAKEWORD(1, 1), 0, false, 1},
                      RefusedStart{"HighByteDiffers", MAKEWORD(2, 3), 0, false, 1},
                      RefusedStart{"StartupFails", MAKEWORD(2, 2), WSASYSNOTREADY, false, 0},
                      RefusedStart{"StartupRaises", MAKEWORD(2, 2), 0, true, 0}),
    [](const ::testing::TestParamInfo<RefusedStart>& info) { return std::string(info.param.name); });

TEST_F(WinsockStart, StartsOnceAndStopsOnce)
{
    // A second start returns 1 without calling startup again; two stops make only one cleanup.
    EXPECT_EQ(StartWinsock(), 1);
    EXPECT_EQ(StartWinsock(), 1);
    EXPECT_EQ(m_fake.m_nStartups, 1);
    EXPECT_TRUE(IsWinsockStarted());

    StopWinsock();
    StopWinsock();
    EXPECT_EQ(m_fake.m_nCleanups, 1);
    EXPECT_FALSE(IsWinsockStarted());
}

class NoFraming : public VNet
{
public:
    VNetNotify* CreateFraming() override { return nullptr; }
};

TEST_F(WinsockStart, TheInstanceNeedsWinsockForItsShutdownEventAndConnections)
{
    NoFraming net;
    // Before StartWinsock the shutdown event and a connection both fail with -1, and no connection
    // is counted.
    EXPECT_EQ(net.CreateShutdownEvent(), -1);
    EXPECT_EQ(net.Connect(L"127.0.0.1", 1, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(net.GetConnectionCount(), 0u);

    ASSERT_EQ(StartWinsock(), 1);
    EXPECT_EQ(net.CreateShutdownEvent(), 0);
    HANDLE first = net.DuplicateShutdownEvent();
    // A second create succeeds and keeps the same event: setting it through one duplicate shows
    // through the other.
    EXPECT_EQ(net.CreateShutdownEvent(), 0) << "the event exists already";
    HANDLE second = net.DuplicateShutdownEvent();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    WSASetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "one event, two handles";
    CloseHandle(first);
    CloseHandle(second);
    // VNetExit closes the event, after which no duplicate can be made.
    EXPECT_EQ(net.VNetExit(nullptr), 0);
    EXPECT_EQ(net.DuplicateShutdownEvent(), nullptr) << "closed at exit";
}

} // namespace
