// Drives a running monitor from outside, as scripts/run and scripts/bench-monitor need it.
//   monitor_remote.exe wait-ready <ms>
//     Waits until the status dialog is shown with rows in its list and a version line, then
//     prints "dialog <left> <top> <right> <bottom>" (screen coordinates), the same for the
//     "taskbar" that holds the notification area (when there is one), "visible <0|1>",
//     "rows <n>", "version <text>" and "state <text>". Exit code 0 when it got there in time, else 1
//     (having printed what it saw last).
//   monitor_remote.exe quit <ms>
//     Sends the status dialog the Quit command of its popup menu and waits until no window
//     with the monitor's title is left. Exit code 0 when they are gone in time, 1 when there
//     was no monitor or it stayed.

#include "res/resource.h"
#include "tests/support/wait_until.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

const wchar_t kTitle[] = L"Orbenta Monitor";
const DWORD kPollMs = 100;
// The dialog's thread can be inside a refresh that waits for the server: a question that
// it does not answer in this time is asked again at the next poll.
const UINT kAskTimeoutMs = 2000;

struct Seen
{
    HWND dialog = nullptr;
    bool visible = false;
    int rows = -1;
    std::wstring version;
    std::wstring state;
    RECT rect = {};
};

std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

HWND StatusDialog()
{
    return FindWindowW(L"#32770", kTitle);
}

// A control's text through WM_GETTEXT, the one way that reaches another process's control.
bool ControlText(HWND dialog, int id, std::wstring& text)
{
    const HWND control = GetDlgItem(dialog, id);
    wchar_t buffer[512] = {};
    DWORD_PTR length = 0;
    if (!control || !SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer),
                                         SMTO_ABORTIFHUNG, kAskTimeoutMs, &length))
        return false;
    text.assign(buffer, length < 512 ? length : 511);
    return true;
}

Seen Look()
{
    Seen seen;
    seen.dialog = StatusDialog();
    if (!seen.dialog)
        return seen;
    seen.visible = IsWindowVisible(seen.dialog) != FALSE;
    GetWindowRect(seen.dialog, &seen.rect);
    const HWND list = GetDlgItem(seen.dialog, IDC_SERVICES);
    DWORD_PTR rows = 0;
    if (list && SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, kAskTimeoutMs, &rows))
        seen.rows = static_cast<int>(rows);
    ControlText(seen.dialog, IDC_VERSION, seen.version);
    ControlText(seen.dialog, IDC_STATE, seen.state);
    return seen;
}

bool Ready(const Seen& seen)
{
    return seen.dialog && seen.visible && seen.rows > 0 && !seen.version.empty();
}

void PrintRect(const char* name, const RECT& rect)
{
    std::printf("%s %ld %ld %ld %ld\n", name, rect.left, rect.top, rect.right, rect.bottom);
}

int WaitReady(DWORD timeoutMs)
{
    Seen seen;
    const bool ready = WaitUntil([&] { return Ready(seen = Look()); }, timeoutMs, kPollMs);
    if (!seen.dialog) {
        std::printf("no status dialog\n");
        return 1;
    }
    PrintRect("dialog", seen.rect);
    RECT taskbar;
    const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (tray && GetWindowRect(tray, &taskbar))
        PrintRect("taskbar", taskbar);
    std::printf("visible %d\nrows %d\n", seen.visible ? 1 : 0, seen.rows);
    std::printf("version %s\nstate %s\n", Utf8(seen.version).c_str(), Utf8(seen.state).c_str());
    return ready ? 0 : 1;
}

int Quit(DWORD timeoutMs)
{
    const HWND dialog = StatusDialog();
    if (!dialog || !PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(ID_QUIT, 0), 0)) {
        std::printf("no status dialog\n");
        return 1;
    }
    if (!WaitUntil([] { return FindWindowW(nullptr, kTitle) == nullptr; }, timeoutMs, kPollMs)) {
        std::printf("the monitor's windows are still there\n");
        return 1;
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    wchar_t* end = nullptr;
    const unsigned long timeoutMs = argc == 3 ? std::wcstoul(argv[2], &end, 10) : 0;
    if (argc != 3 || end == argv[2] || *end != L'\0') {
        std::fprintf(stderr, "usage: monitor_remote wait-ready|quit <milliseconds>\n");
        return 2;
    }
    const std::wstring command = argv[1];
    if (command == L"wait-ready")
        return WaitReady(timeoutMs);
    if (command == L"quit")
        return Quit(timeoutMs);
    std::fprintf(stderr, "monitor_remote: unknown command\n");
    return 2;
}
