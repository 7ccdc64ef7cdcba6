/*
 * Unit tests for VNetNotify, the object a connection reports its events to. They check how it
 * counts references to the connection it is given, how it reads message mode through that
 * connection, that it starts with empty fields, and how it numbers each instance. The last test
 * pairs a recording subclass with VTestConnection. It checks the order of attach, connected,
 * receive and disconnected, and that the notify object's own count drops back once the connection
 * lets it go.
 */
#include "net/notify.h"

#include "tests/support/live_objects.h"
#include "tests/support/test_connection.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

class NotifyTest : public LiveObjectsTest
{
};

TEST_F(NotifyTest, HoldsItsConnectionWithACountedReference)
{
    VNetNotify* notify = new VNetNotify;
    VTestConnection* connection = new VTestConnection;
    EXPECT_EQ(notify->GetConnection(), nullptr);

    // Counts traced: the connection starts at 1 after new, the setter takes one more (2), the
    // getter one more for its caller (3), releasing that gives 2, and clearing the connection
    // returns it to 1.
    notify->SetConnection(connection);
    EXPECT_EQ(connection->m_lRefCount, 2);
    VNetConInterface* got = notify->GetConnection();
    EXPECT_EQ(got, connection);
    EXPECT_EQ(connection->m_lRefCount, 3) << "the getter adds a reference for its caller";
    Release(got);

    notify->SetConnection(nullptr);
    EXPECT_EQ(connection->m_lRefCount, 1);
    EXPECT_EQ(notify->GetConnection(), nullptr);
    Release(connection);
    Release(notify);
}

TEST_F(NotifyTest, GivingTheSameConnectionAgainKeepsItAlive)
{
    VNetNotify* notify = new VNetNotify;
    VTestConnection* connection = new VTestConnection;
    notify->SetConnection(connection);
    // After this release the notify holds the only reference, so handing over the same pointer
    // again must leave the count at 1; had the old pointer been released before the new one was
    // taken, the object would be freed here.
    Release(connection);

    notify->SetConnection(connection);
    EXPECT_EQ(connection->m_lRefCount, 1);
    notify->SetConnection(nullptr);
    Release(notify);
}

TEST_F(NotifyTest, MessageModeIsTheConnectionsAndFalseWithoutOne)
{
    VNetNotify* notify = new VNetNotify;
    EXPECT_FALSE(notify->IsMessageMode());
    VTestConnection* connection = new VTestConnection;
    notify->SetConnection(connection);
    // With no connection, or with one not in message mode, the answer is false; once the
    // connection's flag is set, the answer follows it.
    EXPECT_FALSE(notify->IsMessageMode());
    connection->SetMessageMode(true);
    EXPECT_TRUE(notify->IsMessageMode());
    notify->SetConnection(nullptr);
    Release(connection);
    Release(notify);
}

TEST_F(NotifyTest, StartsEmpty)
{
    VNetNotify* notify = new VNetNotify;
    EXPECT_EQ(notify->m_pUserParam, 0u);
    EXPECT_EQ(notify->m_szPeerHost[0], L'\0');
    EXPECT_EQ(notify->m_szLocalAddress[0], L'\0');
    EXPECT_EQ(notify->m_nPeerPort, 0);
    EXPECT_EQ(notify->m_nLocalPort, 0);
    Release(notify);
}

TEST_F(NotifyTest, ConsecutiveObjectsGetConsecutiveInstanceNumbers)
{
    VNetNotify* first = new VNetNotify;
    VNetNotify* second = new VNetNotify;
    EXPECT_EQ(second->m_lInstance, first->m_lInstance + 1);
    Release(first);
    Release(second);
}

TEST_F(NotifyTest, ObjectsMadeOnManyThreadsGetDistinctInstanceNumbers)
{
    const int threads = 8;
    const int perThread = 500;
    std::vector<std::vector<LONG>> numbers(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&numbers, t] {
            for (int i = 0; i < perThread; ++i) {
                VNetNotify* notify = new VNetNotify;
                // Each object is released right after its number is read, so the 8 × 500 = 4000
                // numbers must stay distinct even while earlier objects are already gone.
                numbers[t].push_back(notify->m_lInstance);
                Release(notify);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    std::set<LONG> distinct;
    for (const std::vector<LONG>& some : numbers)
        distinct.insert(some.begin(), some.end());
    // A number repeated on two threads would collapse in the set and leave fewer than 4000
    // entries.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(threads * perThread));
}

// Records the lifecycle that a connection runs on its notification object.
class RecordingNotify : public VNetNotify
{
public:
    void OnAttach() override { events.push_back("attach"); }
    void OnConnected() override { events.push_back("connected"); }
    void OnReceive(const BYTE* data, int length) override
    {
        events.push_back("receive " + std::string(reinterpret_cast<const char*>(data), length));
    }
    void OnDisconnected() override
    {
        events.push_back("disconnected");
        // Clearing the connection in the disconnect hook gives back the reference the notify took
        // on it, so the test's final Release of the connection is not left facing an extra count.
        SetConnection(nullptr);
    }

    std::vector<std::string> events;
};

TEST_F(NotifyTest, TheTestConnectionRunsTheLifecycleInOrder)
{
    VTestConnection* connection = new VTestConnection;
    RecordingNotify* notify = new RecordingNotify;
    // The extra reference keeps the notify alive after the connection gives up its own at close,
    // so its events can still be read; the check below expects the count back at 1.
    AddRef(notify);
    connection->Attach(notify, 42);
    EXPECT_EQ(notify->m_pUserParam, 42u);
    connection->Connected();
    connection->Deliver("ab", 2);
    connection->Close();

    EXPECT_EQ(notify->events,
              (std::vector<std::string>{"attach", "connected", "receive ab", "disconnected"}));
    EXPECT_EQ(notify->m_lRefCount, 1) << "the connection dropped its reference";
    Release(notify);
    Release(connection);
}

} // namespace
