// The admin client over real TCP against the loopback admin peer.
#include "admin/connection.h"

#include "admin/messages.h"
#include "net/net.h"
#include "net/unknown.h"
#include "net/winsock.h"
#include "tests/admin/param_bytes.h"
#include "tests/support/admin_peer.h"
#include "tests/support/loopback_net.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps the values of the 1002 messages in order of arrival.
class BurstClient : public VUserManagerConnection
{
public:
    // Guarded by m_mutex because the test thread reads m_values through WaitForValues and Values
    // while messages are being recorded. Only the first value is kept, and notify_all wakes any
    // waiter so it can recheck the count.
    void OnMessage1002(int first, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(first);
        m_changed.notify_all();
    }

    // Returns true as soon as at least count values have been recorded, or false once timeout
    // milliseconds pass without that. The predicate form rechecks the size after every wakeup, so
    // a spurious wakeup cannot end the wait early.
    bool WaitForValues(size_t count, DWORD timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeout),
                                  [&] { return m_values.size() >= count; });
    }

    // Returns a copy taken under the lock, so the caller can inspect it while further messages are
    // still being appended.
    std::vector<int> Values()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_values;
};

// The statistics reply has two entries, and the second has no active attribute. Tests expect
// exactly the names TAPI and Fax, in that order.
const char* const kStatistics = "<statistics><entry serviceuiname=\"TAPI\" active=\"2\"/>"
                                "<entry serviceuiname=\"Fax\"/></statistics>";

class AdminEndToEndTest : public LoopbackFixture<BurstClient>
{
protected:
    // If the base setup failed fatally, this returns before touching m_pNotify or m_peer. Both
    // replies are registered before the connection is made, and every test then starts with
    // exactly one accepted connection.
    void SetUp() override
    {
        LoopbackFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_pNotify->m_dwCallTimeout = 5000;
        m_peer.SetReply(ReqServerVersion,
                        {IntBytes(0), IntBytes(5), WideBytes(L"6.1"), WideBytes(L"build 9")});
        m_peer.SetReply(ReqStatistics, {IntBytes(0), NarrowBytes(kStatistics)});
        ASSERT_EQ(ConnectToPeer(), 0);
        ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    }

    // Runs one statistics request and returns the service names in list order. The request's
    // return value goes out through result.
    std::vector<std::wstring> Statistics(int& result)
    {
        ServiceStatList list;
        result = m_pNotify->QueryStatistics(list);
        std::vector<std::wstring> names;
        for (const ServiceStatEntry& entry : list) {
            names.push_back(entry.serviceuiname);
        }
        return names;
    }
};

const std::vector<std::wstring> kNames = {L"TAPI", L"Fax"};

TEST_F(AdminEndToEndTest, VersionAndStatisticsRequestsAreAnswered)
{
    int value = 0;
    wchar_t version[kServerVersionTextSize];
    wchar_t second[kServerVersionTextSize];
    // The reply's integers 0 and 5 come back as the return value 0 and value 5, and its two texts
    // fill version and second.
    ASSERT_EQ(m_pNotify->QueryServerVersion(&value, version, second), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(std::wstring(version), L"6.1");
    EXPECT_EQ(std::wstring(second), L"build 9");

    int result = -1;
    EXPECT_EQ(Statistics(result), kNames);
    EXPECT_EQ(result, 0);

    // The peer logged exactly these two requests, in call order, and neither carried any
    // parameters.
    const std::vector<PeerMessage> requests = m_peer.Messages();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].callId, uint32_t(ReqServerVersion));
    EXPECT_EQ(requests[1].callId, uint32_t(ReqStatistics));
    EXPECT_TRUE(requests[0].params.empty() && requests[1].params.empty());
}

TEST_F(AdminEndToEndTest, OneWayBurstArrivesInOrderWhileRequestsAreAnswered)
{
    const int kMessages = 2000;
    std::atomic<bool> sent(true);
    // The sender pushes 2000 one-way messages while this thread issues 50 requests on the same
    // connection. This checks that replies are still matched and that one-way messages keep their
    // order. sent is atomic because the sender writes it and the test thread reads it after join.
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            if (!m_peer.SendCall(Msg1002, {IntBytes(i), IntBytes(-i)})) {
                sent = false;
            }
        }
    });
    int answered = 0;
    for (int i = 0; i < 50; ++i) {
        int result = -1;
        if (Statistics(result) == kNames && result == 0) {
            ++answered;
        }
    }
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(answered, 50);
    // Delivery can lag behind the sender finishing, so this waits up to 10 s for all 2000 values.
    ASSERT_TRUE(m_pNotify->WaitForValues(kMessages, 10000));
    const std::vector<int> values = m_pNotify->Values();
    ASSERT_EQ(values.size(), size_t(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        // ASSERT stops at the first out-of-order value rather than reporting up to 2000 failures.
        ASSERT_EQ(values[i], i);
    }
}

TEST_F(AdminEndToEndTest, ALateReplyDoesNotDisturbTheNextRequest)
{
    // With the peer stalled, the 300 ms call timeout makes the request fail with -1. The 0x5A5A
    // sentinel shows that value is left untouched on failure.
    m_pNotify->m_dwCallTimeout = 300;
    m_peer.SetStalled(true);
    int value = 0x5A5A;
    EXPECT_EQ(m_pNotify->QueryServerVersion(&value, nullptr, nullptr), -1);
    EXPECT_EQ(value, 0x5A5A);

    // The next request waits while the late reply to the first one arrives before its own.
    m_peer.SetReply(ReqServerVersion, {IntBytes(1), IntBytes(6)});
    m_pNotify->m_dwCallTimeout = 5000;
    // Waits until the peer has seen both requests, the timed-out one and the new one, before
    // unstalling it. Result 1 and value 6 exist only in the newly set reply, so they show the
    // stale reply was not taken for the new request.
    std::thread release([&] {
        m_peer.WaitForMessages(2, 5000);
        m_peer.SetStalled(false);
    });
    EXPECT_EQ(m_pNotify->QueryServerVersion(&value, nullptr, nullptr), 1);
    EXPECT_EQ(value, 6);
    release.join();
}

TEST_F(AdminEndToEndTest, ARequestEndsPromptlyWhenThePeerCloses)
{
    // The call timeout is 20 s, so if the request ended only by timing out, the 10 s check below
    // would fail. The closer closes the peer as soon as the request reaches it.
    m_pNotify->m_dwCallTimeout = 20000;
    m_peer.SetStalled(true);
    std::thread closer([&] {
        m_peer.WaitForMessages(1, 5000);
        m_peer.Close();
    });
    ServiceStatList list;
    const DWORD start = GetTickCount();
    EXPECT_EQ(m_pNotify->QueryStatistics(list), -1);
    // Unsigned subtraction of tick counts gives the right elapsed time even if the counter wraps
    // between the two readings.
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_TRUE(list.empty());
    closer.join();
}

} // namespace
