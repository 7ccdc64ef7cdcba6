#ifndef TESTS_SUPPORT_TEST_SERVICE_H
#define TESTS_SUPPORT_TEST_SERVICE_H

#include <windows.h>

#include <string>

// The server's Windows service in the Wine prefix for the time of a test: the test service
// program (halvex_service.exe), registered under the product's service name ("halvex")
// through CreateServiceW as an own-process, demand-start service. Wine's services.exe
// starts it. Each pending phase (start, stop, pause, continue) lasts at most the pending
// time given to the constructor; ReleasePending ends the phase under way at once, so a
// test can hold the service in a pending state for as long as it looks at it.
//
// Tests that use it share the prefix's service database: give them the CTest resource
// lock of orbenta_uses_server_names (tests/CMakeLists.txt).
class TestService
{
public:
    // A pending time of kHoldPending keeps each pending state until ReleasePending (or
    // for 20 s at most).
    static const DWORD kHoldPending = 20000;
    static const DWORD kDefaultTimeoutMs = 20000;

    explicit TestService(DWORD pendingMs = 300);
    // Remove.
    ~TestService();

    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    // Registers the service, stopped; a "halvex" left over from an earlier test is removed
    // first. False when the registration failed.
    bool Install();
    // Stops the service when it runs (waiting for it to stop), deletes it and waits until
    // the database no longer holds it. True when it is gone (also when it never existed).
    bool Remove();

    // The Service Control Manager's requests; true when it accepted them. They return
    // without waiting for the service to reach its next state.
    bool Start();
    bool Stop();
    bool Pause();
    bool Continue();

    // The service's current state (SERVICE_STOPPED ... SERVICE_PAUSED); 0 when it is not
    // installed or cannot be queried.
    DWORD State() const;
    // Polls until the service is in state; false when the time ran out first.
    bool WaitForState(DWORD state, DWORD timeoutMs = kDefaultTimeoutMs) const;
    // Ends the pending phase under way. Call it once the pending state has been seen.
    void ReleasePending();

    // The path of the service program that is registered.
    static std::wstring ProgramPath();

private:
    bool Control(DWORD control);
    // Polls until the service is in no pending state (or gone).
    bool WaitUntilSettled() const;

    DWORD m_pendingMs;
    std::wstring m_gateName;
    HANDLE m_gate;
};

#endif
