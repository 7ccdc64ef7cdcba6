// The test service that stands in for the server's Windows service: it passes through
// start pending to running, stops through stop pending, and can be paused and continued.
// Each pending phase lasts at most the given time; the test ends it early by setting the
// gate event. Run by the Service Control Manager as:
//   halvex_service.exe <service name> <pending ms> <gate event name>
// A service that nobody stops ends itself after kLifetimeMs, so no run leaves it behind.

#include <windows.h>

#include <cwchar>

namespace {

const DWORD kLifetimeMs = 10 * 60 * 1000;

const wchar_t* g_name = L"";
DWORD g_pendingMs = 0;
HANDLE g_gate = nullptr;

CRITICAL_SECTION g_lock;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
SERVICE_STATUS g_status = {};
HANDLE g_request = nullptr; // auto-reset: a control is waiting in g_control
DWORD g_control = 0;

void Report(DWORD state)
{
    EnterCriticalSection(&g_lock);
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                         state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
    const bool stopping =
        state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_STOPPED;
    g_status.dwControlsAccepted = stopping ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    g_status.dwCheckPoint = pending ? g_status.dwCheckPoint + 1 : 0;
    g_status.dwWaitHint = pending ? g_pendingMs + 1000 : 0;
    SetServiceStatus(g_statusHandle, &g_status);
    LeaveCriticalSection(&g_lock);
}

void Pend()
{
    if (g_gate) {
        WaitForSingleObject(g_gate, g_pendingMs);
    } else {
        Sleep(g_pendingMs);
    }
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*)
{
    DWORD pending = 0;
    switch (control) {
    case SERVICE_CONTROL_STOP:
        pending = SERVICE_STOP_PENDING;
        break;
    case SERVICE_CONTROL_PAUSE:
        pending = SERVICE_PAUSE_PENDING;
        break;
    case SERVICE_CONTROL_CONTINUE:
        pending = SERVICE_CONTINUE_PENDING;
        break;
    case SERVICE_CONTROL_INTERROGATE:
        Report(g_status.dwCurrentState);
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    // The pending state is reported here, so the caller of ControlService already sees it;
    // the service thread makes the rest of the transition.
    Report(pending);
    EnterCriticalSection(&g_lock);
    g_control = control;
    LeaveCriticalSection(&g_lock);
    SetEvent(g_request);
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    g_statusHandle = RegisterServiceCtrlHandlerExW(g_name, Handler, nullptr);
    if (!g_statusHandle) {
        return;
    }
    Report(SERVICE_START_PENDING);
    Pend();
    Report(SERVICE_RUNNING);

    const DWORD started = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - started;
        if (elapsed >= kLifetimeMs ||
            WaitForSingleObject(g_request, kLifetimeMs - elapsed) != WAIT_OBJECT_0) {
            break;
        }
        EnterCriticalSection(&g_lock);
        const DWORD control = g_control;
        LeaveCriticalSection(&g_lock);
        if (control == SERVICE_CONTROL_STOP) {
            Pend();
            break;
        }
        Pend();
        Report(control == SERVICE_CONTROL_PAUSE ? SERVICE_PAUSED : SERVICE_RUNNING);
    }
    Report(SERVICE_STOPPED);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        return 2;
    }
    g_name = argv[1];
    g_pendingMs = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    g_gate = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, argv[3]);
    InitializeCriticalSection(&g_lock);
    g_request = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    wchar_t name[256];
    lstrcpynW(name, g_name, 256);
    SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
