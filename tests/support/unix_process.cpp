/*
 * Runs Linux shell scripts from a Wine-hosted test and follows them only through files, because
 * CreateProcessW gives no usable handle to a Unix process. Each instance owns a folder under /tmp.
 * Run writes a one-off script beside that folder which records the command's exit status in a
 * "done" file, renamed into place, and then polls for that file. Start writes command.sh and
 * start.sh into the folder; start.sh records its own pid and then execs timeout, so that pid is
 * the timeout process. Running reads /proc for that pid, Stop signals it through Run, and the
 * destructor stops the program before Run removes the folder.
 */
#include "tests/support/unix_process.h"

#include "tests/support/loopback_socket.h"
#include "tests/support/wait_until.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Poll interval for file and process waits; WaitForListening polls at five times this, 100 ms.
const DWORD kPollMs = 20;

std::wstring Widen(const std::string& text)
{
    // Widens byte by byte with no code page conversion, which maps ASCII text such as the
    // generated paths unchanged.
    return std::wstring(text.begin(), text.end());
}

// Starts a /bin/sh script; Wine gives no handle to a Unix process, so the script reports
// what it needs to through files.
bool Launch(const std::string& script)
{
    // The script is an argument to /bin/sh, so it needs no execute bit; CreateProcessW may modify
    // the command line, hence the writable &command[0].
    std::wstring command = L"/bin/sh " + Widen(script);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    // Both handles are closed at once; the script's progress is observed only through the files it
    // writes.
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    return true;
}

bool WaitForFile(const std::wstring& path, DWORD timeout)
{
    // A file's existence is the signal: GetFileAttributesW returns INVALID_FILE_ATTRIBUTES for as
    // long as the file is missing.
    return WaitUntil([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeout,
                     kPollMs);
}

} // namespace

UnixProcess::UnixProcess() : m_nPid(0)
{
    // Process id, tick count and this counter together keep folder names distinct between
    // instances in one test process and between test processes.
    static volatile LONG s_lCount = 0;
    char folder[MAX_PATH];
    snprintf(folder, sizeof(folder), "/tmp/orbenta-test-%lu-%lu-%ld", GetCurrentProcessId(), GetTickCount(),
             InterlockedIncrement(&s_lCount));
    m_strFolder = folder;
    // WindowsPath("") gives the folder with a trailing backslash, so this creates the folder
    // itself.
    CreateDirectoryW(WindowsPath("").c_str(), nullptr);
}

UnixProcess::~UnixProcess()
{
    // Stopping first means the program is gone before its folder is removed; the removal script
    // lives outside the folder.
    Stop();
    Run("rm -rf '" + m_strFolder + "'");
}

std::wstring UnixProcess::WindowsPath(const std::string& name) const
{
    // Wine's Z: drive maps the Unix root, so "/tmp/f" and "out.log" become "Z:\tmp\f\out.log".
    std::wstring path = L"Z:" + Widen(m_strFolder + "/" + name);
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

std::string UnixProcess::ReadFile(const std::string& name) const
{
    std::string text;
    // Sharing write access lets a test read a log the Unix program is still writing.
    HANDLE file = CreateFileW(WindowsPath(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD read = 0;
    // Reads 4096-byte chunks until a read returns 0 bytes at end of file; if a read fails, what
    // was read so far is returned.
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

bool UnixProcess::WriteFile(const std::string& name, const std::string& text) const
{
    HANDLE file =
        CreateFileW(WindowsPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as failure as well as a failed call.
    bool ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    CloseHandle(file);
    return ok;
}

bool UnixProcess::Run(const std::string& command, DWORD timeout)
{
    static volatile LONG s_lRuns = 0;
    // The tag comes from a process-wide counter, so Runs on different instances also get distinct
    // script and done names.
    const std::string tag = std::to_string(InterlockedIncrement(&s_lRuns));
    const std::string script = "run-" + tag + ".sh";
    const std::string done = "done-" + tag;
    // Run scripts live in /tmp beside the folder, so that removing the folder can run too.
    const std::string scriptPath = m_strFolder + "." + script;
    HANDLE file = CreateFileW((L"Z:" + Widen(scriptPath)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::string donePath = m_strFolder + "." + done;
    // Output is discarded. The status goes to a .tmp file first and is then renamed, so the done
    // file appears only with its full content; the script then deletes itself.
    const std::string text = "(" + command + ") >/dev/null 2>&1; echo $? > '" + donePath + ".tmp'; mv '" +
                             donePath + ".tmp' '" + donePath + "'; rm -f '" + scriptPath + "'\n";
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    std::wstring doneWindows = L"Z:" + Widen(donePath);
    for (wchar_t& c : doneWindows) {
        if (c == L'/')
            c = L'\\';
    }
    if (!Launch(scriptPath) || !WaitForFile(doneWindows, timeout))
        return false;
    HANDLE result = CreateFileW(doneWindows.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    // Zeroed, and at most 15 bytes are read, so the text stays terminated for atoi.
    char code[16] = {};
    DWORD read = 0;
    if (result != INVALID_HANDLE_VALUE) {
        ::ReadFile(result, code, sizeof(code) - 1, &read, nullptr);
        CloseHandle(result);
    }
    DeleteFileW(doneWindows.c_str());
    // A done file holding "0\n" gives true; "1\n", or nothing read, gives false.
    return read > 0 && atoi(code) == 0;
}

bool UnixProcess::Start(const std::string& command, int lifetimeSeconds)
{
    // Ends any earlier program so that m_nPid names only the current one.
    Stop();
    // timeout passes TERM on to the program, which the command's exec makes its child.
    const std::string script = "cd '" + m_strFolder + "' || exit 1\n" +
                               "echo $$ > pid.tmp && mv pid.tmp pid\n" + "exec timeout -s KILL " +
                               std::to_string(lifetimeSeconds) +
                               " sh command.sh >out.log 2>err.log </dev/null\n";
    // Removes a pid file left from before, so the wait below cannot succeed on a stale pid.
    DeleteFileW(WindowsPath("pid").c_str());
    // command.sh execs the command, so the shell running it is replaced by the program.
    if (!WriteFile("command.sh", "exec " + command + "\n") || !WriteFile("start.sh", script) ||
        !Launch(m_strFolder + "/start.sh") || !WaitForFile(WindowsPath("pid"), 10000))
        return false;
    m_nPid = ReadPid();
    // atoi gives 0 for an empty or non-numeric file, which makes Start fail.
    return m_nPid > 0;
}

int UnixProcess::ReadPid() const
{
    return atoi(ReadFile("pid").c_str());
}

bool UnixProcess::Running()
{
    if (m_nPid <= 0)
        return false;
    // A process that has ended may stay as a zombie: its state letter is Z.
    HANDLE file = CreateFileW((L"Z:\\proc\\" + std::to_wstring(m_nPid) + L"\\stat").c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char stat[256] = {};
    DWORD read = 0;
    ::ReadFile(file, stat, sizeof(stat) - 1, &read, nullptr);
    CloseHandle(file);
    // The stat line reads "pid (name) state ...". The name may contain spaces or ")", so the last
    // ")" is the one used; "4321 (timeout) S 1 ..." gives 'S', which counts as running.
    const char* close = strrchr(stat, ')');
    return close && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
}

void UnixProcess::Stop()
{
    // Nothing has been started, or it has already been stopped.
    if (m_nPid <= 0)
        return;
    const std::string pid = std::to_string(m_nPid);
    Run("kill -TERM " + pid);
    const auto ended = [this] { return !Running(); };
    // Polls Running every 20 ms for up to 5 s after each signal.
    if (!WaitUntil(ended, 5000, kPollMs)) {
        Run("kill -KILL " + pid);
        WaitUntil(ended, 5000, kPollMs);
    }
    // Cleared even if the process outlived the KILL wait.
    m_nPid = 0;
}

bool WaitForListening(int port, DWORD timeout)
{
    return WaitUntil(
        [port] {
            // Each probe connects and closes at once; it sends no data.
            SOCKET probe = ConnectToLoopback(port);
            if (probe == INVALID_SOCKET)
                return false;
            closesocket(probe);
            return true;
        },
        timeout, kPollMs * 5);
}
