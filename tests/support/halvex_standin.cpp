// Stands in for the server's executable in the Windows 9x cases: writes the path it runs
// from and the arguments it was given, one per line in UTF-8, to "halvex-args.txt" beside
// itself, and ends. The record appears whole: it is written beside and then renamed.

#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &result[0], size, nullptr,
                        nullptr);
    return result;
}

// The command line after the program's own (possibly quoted) name and the blanks behind it.
std::wstring Arguments(const wchar_t* commandLine)
{
    const wchar_t* at = commandLine;
    if (*at == L'"') {
        ++at;
        while (*at && *at != L'"') {
            ++at;
        }
        if (*at) {
            ++at;
        }
    } else {
        while (*at && *at != L' ' && *at != L'\t') {
            ++at;
        }
    }
    while (*at == L' ' || *at == L'\t') {
        ++at;
    }
    return at;
}

} // namespace

int main()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    const std::wstring program(path);
    const std::wstring folder = program.substr(0, program.rfind(L'\\') + 1);
    const std::wstring record = folder + L"halvex-args.txt";
    const std::wstring work = record + L".new";

    const std::string text = Utf8(program) + "\n" + Utf8(Arguments(GetCommandLineW())) + "\n";
    HANDLE file = CreateFileW(work.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!wrote || written != text.size() ||
        !MoveFileExW(work.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(work.c_str());
        return 1;
    }
    return 0;
}
