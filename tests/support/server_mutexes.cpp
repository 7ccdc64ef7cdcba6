/*
 * Hold starts server_mutex_holder with this process's id, a stop event name and the chosen mutex
 * names, then polls until those mutexes exist. Release sets the stop event, waits for the helper
 * to end (terminating it after the timeout), and polls until the mutexes are gone. m_which
 * remembers what the running helper holds, so Release waits for the right names.
 */
#include "tests/support/server_mutexes.h"

#include "settings/oem.h"

#include "tests/support/program_folder.h"
#include "tests/support/wait_until.h"

#include <string>

namespace {

// The same limit applies to the helper's end and to the mutexes appearing or vanishing.
const DWORD kTimeoutMs = 20000;

bool Holds(ServerMutexes::Which which, ServerMutexes::Which part)
{
    // kBoth is 3, which holds both bits, so it matches kServer and kRun alike.
    return (which & part) != 0;
}

// Polls until every mutex of which exists (present) or none does (!present).
bool WaitForMutexes(ServerMutexes::Which which, bool present)
{
    return WaitUntil(
        [which, present] {
            bool done = true;
            // Only the chosen mutexes are checked; the other one may be in any state.
            if (Holds(which, ServerMutexes::kServer)) {
                done = done && ServerMutexes::Exists(ProductConstant(PC_SERVER_MUTEX)) == present;
            }
            if (Holds(which, ServerMutexes::kRun)) {
                done = done && ServerMutexes::Exists(ProductConstant(PC_SERVER_RUN_MUTEX)) == present;
            }
            return done;
        },
        kTimeoutMs);
}

} // namespace

ServerMutexes::~ServerMutexes()
{
    Release();
}

bool ServerMutexes::Exists(const wchar_t* name)
{
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (!mutex) {
        return false;
    }
    CloseHandle(mutex);
    return true;
}

bool ServerMutexes::Hold(Which which)
{
    // An earlier holder must be gone first, or its mutexes would already exist and the wait below
    // would pass at once.
    if (!Release()) {
        return false;
    }
    const std::wstring stopName = L"OrbentaMutexHolderStop-" + std::to_wstring(GetCurrentProcessId());
    // The event is manual-reset, so it stays set for the helper however late the helper waits on
    // it.
    m_stop = CreateEventW(nullptr, TRUE, FALSE, stopName.c_str());
    // The holder program is built on the host, so its path is mapped through Wine.
    const std::wstring program = HostPath(ORBENTA_MUTEX_HOLDER_PROGRAM);
    if (!m_stop || program.empty()) {
        return false;
    }
    std::wstring commandLine =
        L"\"" + program + L"\" " + std::to_wstring(GetCurrentProcessId()) + L" " + stopName;
    if (Holds(which, kServer)) {
        commandLine += std::wstring(L" ") + ProductConstant(PC_SERVER_MUTEX);
    }
    if (Holds(which, kRun)) {
        commandLine += std::wstring(L" ") + ProductConstant(PC_SERVER_RUN_MUTEX);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so a writable buffer is passed rather than a
    // literal.
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    m_process = process.hProcess;
    m_which = which;
    return WaitForMutexes(which, true);
}

bool ServerMutexes::Release()
{
    bool released = true;
    if (m_process) {
        SetEvent(m_stop);
        if (WaitForSingleObject(m_process, kTimeoutMs) != WAIT_OBJECT_0) {
            // The helper is terminated only when it ignores the stop event; its mutexes then end
            // with it.
            TerminateProcess(m_process, 1);
            WaitForSingleObject(m_process, kTimeoutMs);
        }
        CloseHandle(m_process);
        m_process = nullptr;
        // m_which still names the mutexes of the helper that was just stopped.
        released = WaitForMutexes(m_which, false);
    }
    if (m_stop) {
        CloseHandle(m_stop);
        m_stop = nullptr;
    }
    return released;
}
