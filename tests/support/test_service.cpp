/*
 * Manages a Windows service registered under the product's service name for the length of a test,
 * through the Service Control Manager. Each call opens its own manager and service handles through
 * OpenedService and ScHandle and closes them before returning, so no handle survives between
 * calls. A named auto-reset event, whose name carries this process's id, is passed on the service
 * program's command line; ReleasePending sets it. Remove stops the service if needed, deletes it
 * and polls until the database reports it gone; Install and the destructor both go through it.
 */
#include "tests/support/test_service.h"

#include "settings/oem.h"

#include "tests/support/program_folder.h"
#include "tests/support/wait_until.h"

namespace {

const DWORD kPollMs = 20;

// Closes a service or manager handle when it goes.
class ScHandle
{
public:
    // Takes ownership of the handle and closes it only when it is not null; the conversion lets it
    // be passed to SCM calls and tested against null.
    explicit ScHandle(SC_HANDLE handle) : m_handle(handle) {}
    ~ScHandle()
    {
        if (m_handle) {
            CloseServiceHandle(m_handle);
        }
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;

    operator SC_HANDLE() const { return m_handle; }

private:
    SC_HANDLE m_handle;
};

const wchar_t* ServiceName()
{
    return ProductConstant(PC_SERVICE_NAME);
}

// The service opened with access in a manager of its own; both close with the result.
struct OpenedService
{
    // The service stays null when the manager could not be opened, so the last error is then
    // OpenSCManagerW's.
    explicit OpenedService(DWORD access)
        : manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)),
          service(manager ? OpenServiceW(manager, ServiceName(), access) : nullptr)
    {
    }
    ScHandle manager;
    ScHandle service;
};

} // namespace

TestService::TestService(DWORD pendingMs)
    : m_pendingMs(pendingMs),
      m_gateName(L"Global\\OrbentaTestServiceGate-" + std::to_wstring(GetCurrentProcessId())),
      m_gate(CreateEventW(nullptr, FALSE, FALSE, m_gateName.c_str()))
{
}

TestService::~TestService()
{
    Remove();
    if (m_gate) {
        CloseHandle(m_gate);
    }
}

std::wstring TestService::ProgramPath()
{
    return HostPath(ORBENTA_TEST_SERVICE_PROGRAM);
}

bool TestService::Install()
{
    // A service already registered under the name is stopped and deleted first, since
    // CreateServiceW fails on an existing name.
    if (!Remove()) {
        return false;
    }
    const std::wstring program = ProgramPath();
    if (program.empty()) {
        return false;
    }
    // For program C:\t\s.exe, pending time 300 and process id 42 this gives "C:\t\s.exe" followed
    // by the service name, 300 and Global\OrbentaTestServiceGate-42.
    const std::wstring commandLine =
        L"\"" + program + L"\" " + ServiceName() + L" " + std::to_wstring(m_pendingMs) + L" " + m_gateName;
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        return false;
    }
    ScHandle service(CreateServiceW(manager, ServiceName(), L"Orbenta test service", SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                    commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    return service != nullptr;
}

bool TestService::Remove()
{
    {
        OpenedService opened(SERVICE_ALL_ACCESS);
        if (!opened.service) {
            // Only a service that does not exist counts as removed; any other open failure returns
            // false.
            return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
        }
        if (State() != SERVICE_STOPPED) {
            // A pending phase under way ends at once; a running or paused service is
            // stopped, its stop pending phase cut short the same way.
            ReleasePending();
            // Waits for the released pending phase to end before any stop request, since the
            // manager can refuse a stop while the service is pending.
            WaitUntilSettled();
            if (State() != SERVICE_STOPPED) {
                Control(SERVICE_CONTROL_STOP);
                ReleasePending();
                WaitForState(SERVICE_STOPPED);
            }
        }
        // Only marks the service for deletion; the block ends here so both handles close before
        // the poll below.
        DeleteService(opened.service);
    }
    if (m_gate) {
        // A set left unconsumed would otherwise cut short the first pending phase of the next
        // install.
        ResetEvent(m_gate);
    }
    // The database lets go of a deleted service when its last handle is closed.
    return WaitUntil(
        [] {
            ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
            ScHandle service(manager ? OpenServiceW(manager, ServiceName(), SERVICE_QUERY_STATUS) : nullptr);
            // Gone only when the open fails with ERROR_SERVICE_DOES_NOT_EXIST; a service still
            // held open, or a failed manager open, keeps the poll going.
            return !service && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
        },
        kDefaultTimeoutMs, kPollMs);
}

bool TestService::Start()
{
    OpenedService opened(SERVICE_START);
    // Asks only for start access and passes no start arguments, so the service gets only what its
    // registered command line holds.
    return opened.service && StartServiceW(opened.service, 0, nullptr);
}

bool TestService::Stop()
{
    return Control(SERVICE_CONTROL_STOP);
}

bool TestService::Pause()
{
    return Control(SERVICE_CONTROL_PAUSE);
}

bool TestService::Continue()
{
    return Control(SERVICE_CONTROL_CONTINUE);
}

bool TestService::Control(DWORD control)
{
    // Opens with both stop and pause-continue rights, so one helper serves Stop, Pause and
    // Continue; the returned status is not used.
    OpenedService opened(SERVICE_STOP | SERVICE_PAUSE_CONTINUE);
    SERVICE_STATUS status = {};
    return opened.service && ControlService(opened.service, control, &status);
}

DWORD TestService::State() const
{
    OpenedService opened(SERVICE_QUERY_STATUS);
    SERVICE_STATUS status = {};
    if (!opened.service || !QueryServiceStatus(opened.service, &status)) {
        // 0 is not a service state value, so callers can read it as not installed or not
        // queryable.
        return 0;
    }
    return status.dwCurrentState;
}

bool TestService::WaitForState(DWORD state, DWORD timeoutMs) const
{
    return WaitUntil([this, state] { return State() == state; }, timeoutMs, kPollMs);
}

bool TestService::WaitUntilSettled() const
{
    return WaitUntil(
        [this] {
            const DWORD current = State();
            // 0 counts as settled, so a service that vanishes also ends the wait.
            return current == 0 || current == SERVICE_STOPPED || current == SERVICE_RUNNING ||
                   current == SERVICE_PAUSED;
        },
        kDefaultTimeoutMs, kPollMs);
}

void TestService::ReleasePending()
{
    // Does nothing when the event could not be created.
    if (m_gate) {
        SetEvent(m_gate);
    }
}
