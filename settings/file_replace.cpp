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

bool SystemReplace(const wchar_t* target, const wchar_t* replacement)
{
    return ReplaceFileW(target, replacement, nullptr, 0, nullptr, nullptr) != FALSE;
}

// Never over a file: one that came meanwhile is looked at again.
bool SystemMove(const wchar_t* from, const wchar_t* to)
{
    return MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != FALSE;
}

FilePlacingSteps g_steps{&SystemReplace, &SystemMove};

// The error of a make or move that met a file already at its name.
bool ExistsError(DWORD error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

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
        if (!ExistsError(GetLastError())) {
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

enum class Target
{
    Missing,
    Present,
    Refused
};

// The target as the replace opens it, for deleting and shared with all, and its attributes.
// Wine's replace leaves an empty file in the folder when another program holds the target,
// so such a target is refused here; so is a folder, which does not open this way and which
// Wine's replace would take away.
Target Look(const std::wstring& path, DWORD& attributes)
{
    const HANDLE handle = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? Target::Missing : Target::Refused;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known) {
        return Target::Refused;
    }
    attributes = info.dwFileAttributes;
    return Target::Present;
}

// Gives the new file the target's hidden and system attributes: Windows' replace keeps them
// itself, Wine's leaves the file with the new file's own.
bool TakeAttributes(const std::wstring& temporary, DWORD target)
{
    const DWORD kept = target & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (kept == 0) {
        return true;
    }
    const DWORD own = GetFileAttributesW(temporary.c_str());
    return own != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(temporary.c_str(), (own & ~FILE_ATTRIBUTE_NORMAL) | kept);
}

// Puts the new file in the target's place. The system's replace keeps what the target has of
// its own, its access list and attributes; a missing target is moved to, never over a file,
// which would lose them. A target that goes or comes meanwhile is looked at again.
// targetGone tells that a replace took the target away without putting the new file in its
// place.
bool PutInPlace(const std::wstring& temporary, const std::wstring& path, bool& targetGone)
{
    const int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        DWORD attributes = 0;
        const Target target = Look(path, attributes);
        if (target == Target::Refused) {
            return false;
        }
        if (target == Target::Present) {
            if (!TakeAttributes(temporary, attributes)) {
                return false;
            }
            if (g_steps.replace(path.c_str(), temporary.c_str())) {
                return true;
            }
            // Either the target went before the replace, or the replace removed it and could
            // not give the new file its name; else the target is as it was.
            const DWORD error = GetLastError();
            targetGone = targetGone || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
                return false;
            }
        } else {
            if (g_steps.move(temporary.c_str(), path.c_str())) {
                return true;
            }
            if (!ExistsError(GetLastError())) {
                return false;
            }
        }
    }
    return false;
}

// Removes the new file unless it is kept (it took the target's place, or it is all that is
// left of the target), also when a step throws.
class NewFile
{
public:
    explicit NewFile(const std::wstring& path) : m_path(path) {}
    ~NewFile()
    {
        if (!m_kept) {
            DeleteFileW(m_path.c_str());
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void Keep() { m_kept = true; }

private:
    const std::wstring& m_path;
    bool m_kept = false;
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
    bool targetGone = false;
    const bool placed = WriteThrough(handle, write) && (!accept || accept(temporary)) &&
                        PutInPlace(temporary, target, targetGone);
    // Once a replace took the target away, the new file is all that is left of it, unless
    // another file has come to the name since.
    DWORD attributes = 0;
    if (placed || (targetGone && Look(target, attributes) == Target::Missing)) {
        file.Keep();
    }
    return placed;
}

FilePlacingSteps SetFilePlacingSteps(const FilePlacingSteps& steps)
{
    const FilePlacingSteps previous = g_steps;
    g_steps = steps;
    return previous;
}
