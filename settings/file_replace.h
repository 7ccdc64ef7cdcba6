#ifndef SETTINGS_FILE_REPLACE_H
#define SETTINGS_FILE_REPLACE_H

#include <cstdio>
#include <functional>
#include <string>

// Writes the file at path so that it is never left damaged or empty: write fills a new
// file in the same folder (opened as text), which is flushed to the disk, shown by its path
// to accept (when given), and then takes the old file's place in one step. It replaces an
// existing file through the system's replace, so the file keeps what it had of its own: its
// access list, and its hidden and system attributes. A file that is missing is made. When
// anything fails (the new file cannot be made, write or a flush fails, accept refuses the new
// file, the old file cannot be replaced, as one that is read-only or that another program
// holds without sharing its deletion) the new file is removed, the old one stays byte for
// byte, and the result is false. An exception from write or accept leaves the same, the new
// file closed and removed, and reaches the caller. Only when the system's replace reports
// that it took the old file away but could not give the new one its name, no later try can,
// and no file is at the name after the last one, does the new file stay, under its
// temporary name: it is all that is left.
bool WriteFileReplacing(const std::wstring& path, const std::function<bool(std::FILE*)>& write,
                        const std::function<bool(const std::wstring&)>& accept = nullptr);

// The two steps that put the new file in place, each false with the thread's last error set
// when it fails: replace, the system's replace of an existing file without a backup
// (ReplaceFileW), and move, the system's move to a name where no file is (MoveFileExW,
// written through, never over a file).
struct FilePlacingSteps
{
    bool (*replace)(const wchar_t* target, const wchar_t* replacement);
    bool (*move)(const wchar_t* from, const wchar_t* to);
};

// For tests: installs the steps (the system's unless replaced) and returns the ones it
// replaces.
FilePlacingSteps SetFilePlacingSteps(const FilePlacingSteps& steps);

#endif
