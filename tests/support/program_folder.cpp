/*
 * Path helpers for tests under Wine: a loaded module's path, the folder part of a path, a
 * per-process temporary folder, and the Windows path that Wine gives a host file.
 */
#include "tests/support/program_folder.h"

std::wstring ModulePath(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

std::wstring Folder(const std::wstring& path)
{
    // Without a backslash, rfind gives npos and npos + 1 wraps to 0, so the result is empty.
    return path.substr(0, path.rfind(L'\\') + 1);
}

std::wstring FreshFolder(const std::wstring& name)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder =
        std::wstring(temp) + L"orbenta-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    // The result of creating the folder is ignored, so an existing folder of the same name is
    // simply reused.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\";
}

std::wstring HostPath(const char* unixPath)
{
    // Wine's own mapping, so the answer holds for any drive the prefix maps to "/".
    using ToDos = wchar_t*(CDECL*)(const char*);
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
    const auto toDos = reinterpret_cast<ToDos>(reinterpret_cast<void (*)()>(found));
    wchar_t* dos = toDos ? toDos(unixPath) : nullptr;
    if (!dos) {
        return std::wstring();
    }
    std::wstring path(dos);
    // The name that Wine returns lives on the process heap and is freed here once it has been
    // copied.
    HeapFree(GetProcessHeap(), 0, dos);
    return path;
}
