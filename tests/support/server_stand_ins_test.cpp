/*
 * Tests the test helpers themselves. TestService is walked through each pending and settled state,
 * and is checked for removal on destruction and for replacing a leftover install. ServerMutexes is
 * checked to create and remove exactly the chosen named mutexes. ServerStandIn is checked to
 * record the command line of each run. ServiceExists asks the service control manager directly,
 * apart from TestService.
 */
#include "tests/support/server_mutexes.h"
#include "tests/support/server_standin.h"
#include "tests/support/test_service.h"

#include "settings/oem.h"
#include "settings/system.h"

#include <gtest/gtest.h>

#include "tests/support/program_folder.h"

// The stand-ins for the server that the service-state tests stand on, tried as far as
// those tests trust them.

namespace {

bool ServiceExists()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    // A manager that cannot be opened counts as no service.
    if (!manager) {
        return false;
    }
    SC_HANDLE service = OpenServiceW(manager, ProductConstant(PC_SERVICE_NAME), SERVICE_QUERY_STATUS);
    const bool exists = service != nullptr;
    if (service) {
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return exists;
}

TEST(TestServiceTest, PassesThroughEachStateInOrderAndIsRemovedCleanly)
{
    TestService service(TestService::kHoldPending);
    ASSERT_TRUE(service.Install());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), service.State());

    struct Step
    {
        const char* name;
        // A member-function pointer lets one loop drive all four requests.
        bool (TestService::*request)();
        DWORD pending;
        DWORD settled;
    } steps[] = {
        {"start", &TestService::Start, SERVICE_START_PENDING, SERVICE_RUNNING},
        {"pause", &TestService::Pause, SERVICE_PAUSE_PENDING, SERVICE_PAUSED},
        {"continue", &TestService::Continue, SERVICE_CONTINUE_PENDING, SERVICE_RUNNING},
        {"stop", &TestService::Stop, SERVICE_STOP_PENDING, SERVICE_STOPPED},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE((service.*step.request)());
        // The pending state holds until it is released.
        ASSERT_TRUE(service.WaitForState(step.pending));
        // The wait shows that the pending state is held, not merely passed through on the way to
        // the settled state.
        Sleep(200);
        EXPECT_EQ(step.pending, service.State());
        service.ReleasePending();
        ASSERT_TRUE(service.WaitForState(step.settled));
    }

    EXPECT_TRUE(service.Remove());
    EXPECT_FALSE(ServiceExists());
    // After removal, State reports 0 rather than any service state.
    EXPECT_EQ(0u, service.State());
}

TEST(TestServiceTest, ARunningServiceIsStoppedAndRemoved)
{
    {
        TestService service;
        ASSERT_TRUE(service.Install());
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
        ASSERT_TRUE(ServiceExists());
    }
    EXPECT_FALSE(ServiceExists());
}

TEST(TestServiceTest, InstallReplacesALeftOverService)
{
    TestService first(TestService::kHoldPending);
    ASSERT_TRUE(first.Install());
    ASSERT_TRUE(first.Start());
    // The first service is left stuck in start-pending, the hardest leftover to replace.
    ASSERT_TRUE(first.WaitForState(SERVICE_START_PENDING));

    TestService second;
    ASSERT_TRUE(second.Install());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), second.State());
    EXPECT_TRUE(second.Remove());
}

TEST(ServerMutexesTest, TheChosenMutexesAppearAndVanish)
{
    const wchar_t* server = ProductConstant(PC_SERVER_MUTEX);
    const wchar_t* run = ProductConstant(PC_SERVER_RUN_MUTEX);
    // The names are checked, because other tests and the mutex helper rely on these exact
    // constants.
    ASSERT_STREQ(L"GundraMutex", server);
    ASSERT_STREQ(L"GundraRunMutex", run);

    struct Case
    {
        ServerMutexes::Which which;
        bool server;
        bool run;
    } cases[] = {
        {ServerMutexes::kServer, true, false},
        {ServerMutexes::kRun, false, true},
        {ServerMutexes::kBoth, true, true},
    };
    ServerMutexes mutexes;
    for (const Case& c : cases) {
        // Hold is called again without Release, so the kRun case also shows that Hold clears the
        // earlier holder's server mutex.
        SCOPED_TRACE(c.which);
        ASSERT_TRUE(mutexes.Hold(c.which));
        EXPECT_EQ(c.server, ServerMutexes::Exists(server));
        EXPECT_EQ(c.run, ServerMutexes::Exists(run));
    }
    EXPECT_TRUE(mutexes.Release());
    EXPECT_FALSE(ServerMutexes::Exists(server));
    EXPECT_FALSE(ServerMutexes::Exists(run));
}

TEST(ServerMutexesTest, MutexesGoWithTheHelperObject)
{
    {
        ServerMutexes mutexes;
        ASSERT_TRUE(mutexes.Hold(ServerMutexes::kBoth));
    }
    EXPECT_FALSE(ServerMutexes::Exists(ProductConstant(PC_SERVER_MUTEX)));
    EXPECT_FALSE(ServerMutexes::Exists(ProductConstant(PC_SERVER_RUN_MUTEX)));
}

TEST(ServerStandInTest, RecordsEachRunsArgumentsBesideItself)
{
    const std::wstring folder = FreshFolder(L"standin");
    std::wstring path;
    {
        ServerStandIn standIn(folder);
        ASSERT_TRUE(standIn.Placed());
        path = standIn.Path();
        EXPECT_EQ(folder + L"halvex.exe", path);
        EXPECT_FALSE(standIn.HasRun());

        for (const wchar_t* arguments : {L"-start -q", L"-stop -q"}) {
            ASSERT_EQ(0, StartProcess(path.c_str(), arguments));
            ServerStandIn::Run run;
            ASSERT_TRUE(standIn.TakeRun(run));
            EXPECT_EQ(path, run.program);
            EXPECT_EQ(arguments, run.arguments);
            // Taking a run consumes it, so the next run of the loop starts with nothing pending.
            EXPECT_FALSE(standIn.HasRun());
        }
        ServerStandIn::Run none;
        // With no further start, no run can be taken.
        EXPECT_FALSE(standIn.TakeRun(none, 300));
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

} // namespace
