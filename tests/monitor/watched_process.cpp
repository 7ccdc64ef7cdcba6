/*
 * Starts a program suspended, hooks window-creation events for its process, then resumes it, so no
 * window can appear before the hook is set. The static map ties each hook handle to its
 * WatchedProcess, because the callback gets no context of its own; Start adds the entry and the
 * destructor removes it. Events arrive through the starting thread's message queue, so WaitForExit
 * pumps messages and then drains the queue before MadeWindows is read.
 */
#include "tests/monitor/watched_process.h"

#include "tests/support/gui_driver.h"

#include <map>

namespace {

const DWORD kKillWaitMs = 10000;

// The hook callback has no context of its own: each hook names its process.
std::map<HWINEVENTHOOK, WatchedProcess*>& Watches()
{
    // A function-local static, so Start and the callback share one map, built on first use.
    static std::map<HWINEVENTHOOK, WatchedProcess*> watches;
    return watches;
}

// Takes what is queued: events the process sent before it ended are in the queue by then.
void DispatchQueued()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

WatchedProcess::~WatchedProcess()
{
    Kill();
    if (m_hHook) {
        UnhookWinEvent(m_hHook);
        Watches().erase(m_hHook);
    }
    if (m_info.hThread) {
        CloseHandle(m_info.hThread);
    }
    if (m_info.hProcess) {
        CloseHandle(m_info.hProcess);
    }
}

bool WatchedProcess::Start(const std::wstring& program, int showCommand)
{
    // The path is quoted so that a path with spaces stays one argument; CreateProcessW may write
    // to this buffer, which is why a writable copy is passed.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (showCommand >= 0) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCommand);
    }
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &m_info)) {
        return false;
    }
    m_hHook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, OnWindowMade,
                              m_info.dwProcessId, 0, WINEVENT_OUTOFCONTEXT);
    if (m_hHook) {
        Watches()[m_hHook] = this;
    }
    // The thread is resumed even if the hook failed, so the process runs and the destructor can
    // still end it; Start then returns false.
    ResumeThread(m_info.hThread);
    return m_hHook != nullptr;
}

void CALLBACK WatchedProcess::OnWindowMade(HWINEVENTHOOK hook, DWORD, HWND window, LONG object, LONG, DWORD,
                                           DWORD)
{
    const auto found = Watches().find(hook);
    if (found != Watches().end() && object == OBJID_WINDOW) {
        found->second->m_windows.push_back(window);
    }
}

bool WatchedProcess::Running() const
{
    return m_info.hProcess && WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT;
}

bool WatchedProcess::WaitForExit(DWORD timeoutMs)
{
    const bool ended = m_info.hProcess && PumpUntil([&] { return !Running(); }, timeoutMs);
    DispatchQueued();
    return ended;
}

DWORD WatchedProcess::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

void WatchedProcess::Kill()
{
    if (Running()) {
        TerminateProcess(m_info.hProcess, 1);
        WaitForSingleObject(m_info.hProcess, kKillWaitMs);
    }
}
