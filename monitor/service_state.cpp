/*
 * Finds the server's state from the Service Control Manager on NT, or from a registry value and
 * two named mutexes on Windows 9x, and shows it as a localised line and as the enabled Start or
 * Stop button. Start and Stop requests take the same branch and then update at once. Each helper
 * closes the handles it opens before it returns, so nothing is held between calls.
 */
#include "monitor/service_state.h"

#include "monitor/app.h"
#include "net/platform.h"
#include "res/resource.h"
#include "settings/oem.h"
#include "settings/product_constants.h"
#include "settings/system.h"
#include "ui/wnd.h"

#include <winsvc.h>

#include <string>

namespace {

// On Windows 9x a value named after the service under this key marks the server as installed.
const wchar_t kRunServicesKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
const int kRunServicesValueSize = 512;

enum class Request
{
    Start,
    Stop
};

// Opened only as an existence test; the handle is closed at once.
bool MutexExists(int nameId)
{
    HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, ProductConstant(nameId));
    if (!mutex) {
        return false;
    }
    CloseHandle(mutex);
    return true;
}

// Opening the manager with full access works only for users allowed to start and stop services;
// the handle serves as that test alone.
bool MayControlServices()
{
    SC_HANDLE manager = Platform().OpenServiceManager(SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        return false;
    }
    CloseServiceHandle(manager);
    return true;
}

// The service's current state into state; false when it is not installed.
bool QueryServiceState(DWORD& state)
{
    SC_HANDLE manager = Platform().OpenServiceManager(SC_MANAGER_CONNECT);
    if (!manager) {
        return false;
    }
    bool installed = false;
    SC_HANDLE service = OpenServiceW(manager, ProductConstant(PC_SERVICE_NAME), SERVICE_QUERY_STATUS);
    if (service) {
        installed = true;
        SERVICE_STATUS status = {};
        // Stays SERVICE_STOPPED when the status query fails.
        status.dwCurrentState = SERVICE_STOPPED;
        QueryServiceStatus(service, &status);
        state = status.dwCurrentState;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return installed;
}

bool InstalledOn9x()
{
    wchar_t value[kRunServicesValueSize] = {};
    return ReadRegistryString(HKEY_LOCAL_MACHINE, kRunServicesKey, ProductConstant(PC_SERVICE_NAME), value,
                              kRunServicesValueSize) != 0;
}

// The server's process by its two mutexes: none, it is stopped; the first alone, it is
// starting; both, it runs.
DWORD ProcessState()
{
    HANDLE present = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, ProductConstant(PC_SERVER_MUTEX));
    if (!present) {
        return SERVICE_STOPPED;
    }
    const DWORD state = MutexExists(PC_SERVER_RUN_MUTEX) ? SERVICE_RUNNING : SERVICE_START_PENDING;
    CloseHandle(present);
    return state;
}

std::wstring StateLine(DWORD state)
{
    // Copied at once: each text comes in the buffer that the next one overwrites.
    std::wstring line = theApp.LoadLocalString(IDS_SERVER_LABEL);
    line += L' ';
    // SERVICE_STOPPED (1) to SERVICE_PAUSED (7) map onto consecutive string ids from
    // IDS_STATE_STOPPED: SERVICE_RUNNING (4) takes IDS_STATE_STOPPED + 3. Any other state leaves
    // only the label and a blank.
    if (state >= SERVICE_STOPPED && state <= SERVICE_PAUSED) {
        line += theApp.LoadLocalString(IDS_STATE_STOPPED - SERVICE_STOPPED + state);
    }
    return line;
}

void RequestNT(Request request)
{
    SC_HANDLE manager = Platform().OpenServiceManager(SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        return;
    }
    SC_HANDLE service = OpenServiceW(manager, ProductConstant(PC_SERVICE_NAME), SERVICE_ALL_ACCESS);
    if (service) {
        if (request == Request::Start) {
            StartServiceW(service, 0, nullptr);
        } else {
            SERVICE_STATUS status = {};
            ControlService(service, SERVICE_CONTROL_STOP, &status);
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

void Request9x(Request request, VSystemUtil& sysUtil)
{
    const std::wstring path = std::wstring(sysUtil.GetModuleDirectory()) + ProductConstant(PC_SERVER_EXE);
    StartProcess(path.c_str(), request == Request::Start ? L"-start -q" : L"-stop -q");
}

void RequestServer(Request request, HWND dialog, VSystemUtil& sysUtil)
{
    if (IsNT()) {
        RequestNT(request);
    } else {
        Request9x(request, sysUtil);
    }
    // A start still pending leaves both buttons disabled until a later update finds the server
    // running.
    UpdateServiceState(dialog);
}

} // namespace

void UpdateServiceState(HWND dialog)
{
    bool installed = false;
    // Windows 9x has no rights test, so control there depends on the install check alone.
    bool mayControl = true;
    DWORD state = SERVICE_STOPPED;
    if (IsNT()) {
        mayControl = MayControlServices();
        // A server that is not installed leaves state at SERVICE_STOPPED.
        installed = QueryServiceState(state);
        // A server that runs as a plain process holds both mutexes.
        if (state == SERVICE_STOPPED && ProcessState() == SERVICE_RUNNING) {
            state = SERVICE_RUNNING;
        }
    } else {
        installed = InstalledOn9x();
        state = ProcessState();
    }

    // Start is enabled only for a stopped server and Stop only for a running one; any pending
    // state disables both.
    const bool controllable = installed && mayControl;
    EnableWindow(GetDlgItem(dialog, IDC_START), controllable && state == SERVICE_STOPPED);
    EnableWindow(GetDlgItem(dialog, IDC_STOP), controllable && state == SERVICE_RUNNING);

    const std::wstring line = StateLine(state);
    // The state line draws transparent text over nothing erased, so a changed text needs the
    // dialog redrawn with its background erased; comparing first saves that redraw on every
    // unchanged update.
    if (line != DlgItemText(dialog, IDC_STATE)) {
        SetDlgItemTextW(dialog, IDC_STATE, line.c_str());
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

void OnStartServer(HWND dialog, VSystemUtil& sysUtil)
{
    RequestServer(Request::Start, dialog, sysUtil);
}

void OnStopServer(HWND dialog, VSystemUtil& sysUtil)
{
    RequestServer(Request::Stop, dialog, sysUtil);
}

bool OnServiceCommand(HWND dialog, VSystemUtil& sysUtil, UINT id, int code)
{
    // Other notifications from the two buttons also return false.
    if (code != BN_CLICKED) {
        return false;
    }
    if (id == IDC_START) {
        OnStartServer(dialog, sysUtil);
        return true;
    }
    if (id == IDC_STOP) {
        OnStopServer(dialog, sysUtil);
        return true;
    }
    return false;
}
