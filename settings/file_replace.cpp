#include "settings/file_replace.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<unsigned> g_nextTemporary{0};

// A new file beside path, named after it, that only this handle may use.
HANDLE CreateBeside(const std::wstring& path, std::wstring& temporary)
{
    const int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(g_nextTemporary++) + L".tmp";
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return handle;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Hands the file to write as a text stream, then flushes it to the disk and closes it.
bool WriteThrough(HANDLE handle, const std::function<bool(std::FILE*)>& write)
{
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (descriptor == -1) {
        CloseHandle(handle);
        return false;
    }
    std::FILE* file = _fdopen(descriptor, "wt");
    if (!file) {
        _close(descriptor);
        return false;
    }
    bool written = write(file);
    written = std::fflush(file) == 0 && written;
    written = written && FlushFileBuffers(handle);
    return std::fclose(file) == 0 && written;
}

} // namespace

bool WriteFileReplacing(const std::wstring& path, const std::function<bool(std::FILE*)>& write,
                        const std::function<bool(const std::wstring&)>& accept)
{
    std::wstring temporary;
    const HANDLE handle = CreateBeside(path, temporary);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (WriteThrough(handle, write) && (!accept || accept(temporary)) &&
        MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    DeleteFileW(temporary.c_str());
    return false;
}
