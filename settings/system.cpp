/*
 * Helpers for module and system folder paths, registry string reads and starting processes. The
 * two folder functions write into file-level buffers that each call overwrites and return pointers
 * to them. AddBackslash, used by both, writes into the buffer it is given, which must have room
 * for one more character.
 */
#include "settings/system.h"

#include "net/platform.h"

#include <cwchar>
#include <string>

namespace {

const int kModulePathLimit = 255;
const int kSystemDirectorySize = 512;
const int kExpansionSize = 260;
const int kCommandLineSize = 500;

// Room for the path, its terminator and the backslash that a path without one receives.
wchar_t g_moduleDirectory[kModulePathLimit + 2];
wchar_t g_systemDirectory[kSystemDirectorySize];

} // namespace

VSystemUtil::VSystemUtil() : m_hModule(GetModuleHandleW(nullptr)) {}

const wchar_t* VSystemUtil::GetModuleDirectory()
{
    // The whole buffer is cleared, so the text stays terminated even when the path fills the 255
    // characters passed.
    std::wmemset(g_moduleDirectory, L'\0', sizeof(g_moduleDirectory) / sizeof(g_moduleDirectory[0]));
    if (GetModuleFileNameW(m_hModule, g_moduleDirectory, kModulePathLimit) == 0) {
        g_moduleDirectory[0] = L'\0';
        return g_moduleDirectory;
    }
    // Cuts off the file name; a path without a backslash is kept whole.
    wchar_t* lastBackslash = std::wcsrchr(g_moduleDirectory, L'\\');
    if (lastBackslash) {
        *lastBackslash = L'\0';
    }
    AddBackslash(g_moduleDirectory);
    return g_moduleDirectory;
}

const wchar_t* GetSystemDirectoryPath()
{
    // One character stays free for the backslash.
    const UINT length = Platform().SystemDirectory(g_systemDirectory, kSystemDirectorySize - 1);
    // A length of 0, or one that reaches the size passed, is treated as failure; the empty path
    // then gets no backslash.
    if (length == 0 || length >= kSystemDirectorySize - 1) {
        g_systemDirectory[0] = L'\0';
    }
    AddBackslash(g_systemDirectory);
    return g_systemDirectory;
}

void AddBackslash(wchar_t* path)
{
    const std::size_t length = std::wcslen(path);
    if (length > 0 && path[length - 1] != L'\\') {
        path[length] = L'\\';
        path[length + 1] = L'\0';
    }
}

int ReadRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* valueName, wchar_t* output,
                       int maxChars)
{
    if (maxChars <= 0) {
        return 0;
    }
    output[0] = L'\0';
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD type = REG_NONE;
    // The buffer size in bytes, terminator included.
    DWORD bytes = static_cast<DWORD>(maxChars) * sizeof(wchar_t);
    const LONG status =
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(output), &bytes);
    RegCloseKey(key);
    // A value of any other type empties the output as well.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        output[0] = L'\0';
        return 0;
    }
    const DWORD units = bytes / sizeof(wchar_t);
    // Registry data need not be terminated. With maxChars 10 and 20 bytes returned, units is 10,
    // so the terminator goes at index 9.
    output[units < static_cast<DWORD>(maxChars) ? units : static_cast<DWORD>(maxChars - 1)] = L'\0';

    if (type == REG_EXPAND_SZ) {
        wchar_t expanded[kExpansionSize] = {};
        // The result counts the terminator, so a value above kExpansionSize means the expansion
        // did not fit, and 0 means failure.
        const DWORD needed = ExpandEnvironmentStringsW(output, expanded, kExpansionSize);
        // An expansion that did not fit its buffer leaves the stored text.
        if (needed != 0 && needed <= static_cast<DWORD>(kExpansionSize)) {
            // The expansion is cut to maxChars - 1 characters.
            lstrcpynW(output, expanded, maxChars);
        }
    }
    return lstrlenW(output);
}

int StartProcess(const wchar_t* executable, const wchar_t* arguments)
{
    const std::wstring line = std::wstring(L"\"") + executable + L"\" " + arguments;
    // The command line and its terminator must fit in 500 characters, so at most 499 characters
    // are allowed.
    if (line.size() >= static_cast<std::size_t>(kCommandLineSize)) {
        return -1;
    }
    wchar_t commandLine[kCommandLineSize] = {};
    // CreateProcessW may write to its command line, so a writable copy is passed.
    std::wmemcpy(commandLine, line.c_str(), line.size());

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    // Both handles are closed at once; the caller never waits for the process or learns its exit
    // code.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
