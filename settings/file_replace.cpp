#include "settings/file_replace.h"

#include "settings/unique_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <vector>

namespace {

std::atomic<unsigned> g_nextTemporary{0};

// The path in full, as the system resolves it: the new file's folder is then the file's own
// however path names it, and Wine's replace, which makes a file of its own in the folder it
// reads from the path, finds that folder also for a bare name.
bool FullPath(const std::wstring& path, std::wstring& full)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return false;
    }
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetFullPathNameW(path.c_str(), size, buffer.data(), nullptr);
    if (length == 0 || length >= size) {
        return false;
    }
    full.assign(buffer.data(), length);
    return true;
}

// A new file in the folder of path, a full path, that only this handle may use. Its name is
// short, not path's own with more after it: a folder takes names of at most 255 characters.
HANDLE CreateBeside(const std::wstring& path, std::wstring& temporary)
{
    const std::wstring folder = path.substr(0, path.rfind(L'\\') + 1);
    const int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        wchar_t name[32];
        std::swprintf(name, sizeof(name) / sizeof(name[0]), L"~%lx-%x.tmp",
                      static_cast<unsigned long>(GetCurrentProcessId()), g_nextTemporary++);
        temporary = folder + name;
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
    // Closed also when write throws, so that the file can be removed.
    UniqueFile file(_fdopen(descriptor, "wt"));
    if (!file) {
        _close(descriptor);
        return false;
    }
    bool written = write(file.get());
    written = std::fflush(file.get()) == 0 && written;
    written = written && FlushFileBuffers(handle);
    return std::fclose(file.release()) == 0 && written;
}

// Removes the new file unless it took the target's place, also when a step throws.
class NewFile
{
public:
    explicit NewFile(const std::wstring& path) : m_path(path) {}
    ~NewFile()
    {
        if (!m_placed) {
            DeleteFileW(m_path.c_str());
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void Placed() { m_placed = true; }

private:
    const std::wstring& m_path;
    bool m_placed = false;
};

} // namespace

bool WriteFileReplacing(const std::wstring& path, const std::function<bool(std::FILE*)>& write,
                        const std::function<bool(const std::wstring&)>& accept)
{
    std::wstring target;
    if (!FullPath(path, target)) {
        return false;
    }
    std::wstring temporary;
    const HANDLE handle = CreateBeside(target, temporary);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    NewFile file(temporary);
    if (WriteThrough(handle, write) && (!accept || accept(temporary)) &&
        MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        file.Placed();
        return true;
    }
    return false;
}
