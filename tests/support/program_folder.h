#ifndef TESTS_SUPPORT_PROGRAM_FOLDER_H
#define TESTS_SUPPORT_PROGRAM_FOLDER_H

#include <windows.h>

#include <string>

// Files beside the test program and folders of a test's own, for tests that copy the
// program or stand-in files into a place of their choosing.

// The full path of a loaded module; null names the program itself.
std::wstring ModulePath(HMODULE module);
// The folder part of a path, with its trailing backslash.
std::wstring Folder(const std::wstring& path);
// A folder below the temporary folder, named for this process and name (created when it
// is missing), with its trailing backslash.
std::wstring FreshFolder(const std::wstring& name);
// The Windows path under which Wine shows a file of the build machine (a path the build
// gives, such as a built program's); "" when Wine cannot map it.
std::wstring HostPath(const char* unixPath);

#endif
