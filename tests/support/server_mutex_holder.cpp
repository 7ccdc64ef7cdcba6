// Holds named mutexes for a test, as the server's process holds its own:
//   server_mutex_holder.exe <test process id> <stop event name> <mutex name>...
// It creates the mutexes, owning them, and keeps them until the test sets the stop event
// or ends, or kLifetimeMs have passed. Exit code 0, or 2 for bad arguments, 3 when a
// mutex could not be created.

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

const DWORD kLifetimeMs = 10 * 60 * 1000;

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        return 2;
    }
    const DWORD testProcessId = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    HANDLE wakers[2] = {OpenEventW(SYNCHRONIZE, FALSE, argv[2]),
                        OpenProcess(SYNCHRONIZE, FALSE, testProcessId)};
    if (!wakers[0] || !wakers[1]) {
        return 2;
    }
    std::vector<HANDLE> mutexes;
    for (int index = 3; index < argc; ++index) {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, argv[index]);
        if (!mutex) {
            return 3;
        }
        mutexes.push_back(mutex);
    }
    WaitForMultipleObjects(2, wakers, FALSE, kLifetimeMs);
    for (HANDLE mutex : mutexes) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return 0;
}
