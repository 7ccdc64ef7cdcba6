#include "settings/system.h"

#include "net/platform.h"

#include <vector>

namespace {

// The basic structure: NT 4 before its sixth service pack refuses the extended one.
bool QueryVersion(OSVERSIONINFOW& info)
{
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    return Platform().VersionInfo(&info);
}

} // namespace

BOOL IsNT()
{
    OSVERSIONINFOW info;
    return QueryVersion(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

BOOL IsNT5OrLater()
{
    OSVERSIONINFOW info;
    return QueryVersion(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 4;
}

BOOL IsTerminalServer()
{
    DWORD version = Platform().Version();
    // Win32s and the Windows 9x family know no Terminal Server.
    if (version & 0x80000000) {
        return FALSE;
    }
    if (LOBYTE(LOWORD(version)) <= 4) {
        return IsProductSuiteInstalled(L"Terminal Server");
    }
    return Platform().TerminalServerSuite() ? TRUE : FALSE;
}

BOOL IsProductSuiteInstalled(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\ProductOptions", 0,
                      KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
        return FALSE;
    }
    BOOL found = FALSE;
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, L"ProductSuite", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        // Twice the size, zeroed: the list stays terminated even when the stored value
        // lacks its closing NULs.
        std::vector<wchar_t> list(size, L'\0');
        DWORD read = size;
        if (RegQueryValueExW(key, L"ProductSuite", nullptr, &type, reinterpret_cast<BYTE*>(list.data()),
                             &read) == ERROR_SUCCESS &&
            type == REG_MULTI_SZ) {
            for (const wchar_t* entry = list.data(); *entry; entry += lstrlenW(entry) + 1) {
                if (lstrcmpW(entry, name) == 0) {
                    found = TRUE;
                    break;
                }
            }
        }
    }
    RegCloseKey(key);
    return found;
}
