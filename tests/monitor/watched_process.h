#ifndef TESTS_MONITOR_WATCHED_PROCESS_H
#define TESTS_MONITOR_WATCHED_PROCESS_H

#include <windows.h>

#include <string>
#include <vector>

// A program the test starts, each window it makes seen as it is made: the process starts
// suspended, an event hook for window creation in that process is set, then it runs. The
// events arrive as messages of the thread that started it, so that thread dispatches its
// messages while it waits. The process is ended when the object goes, should it still run.
class WatchedProcess
{
public:
    WatchedProcess() = default;
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;

    // Runs the program (a Windows path) with no arguments in the test's current folder;
    // with a show command, as a shortcut that names one starts it.
    bool Start(const std::wstring& program, int showCommand = -1);
    DWORD Id() const { return m_info.dwProcessId; }
    HANDLE Handle() const { return m_info.hProcess; }
    bool Running() const;
    // Dispatches this thread's messages until the process has ended (true) or the time has
    // passed; the windows it made are all counted then.
    bool WaitForExit(DWORD timeoutMs);
    DWORD ExitCode() const;
    // The windows it made so far, top-level or not.
    const std::vector<HWND>& MadeWindows() const { return m_windows; }
    // Ends it by force if it still runs; bounded.
    void Kill();

private:
    static void CALLBACK OnWindowMade(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                      DWORD thread, DWORD time);

    PROCESS_INFORMATION m_info = {};
    HWINEVENTHOOK m_hHook = nullptr;
    std::vector<HWND> m_windows;
};

#endif
