/*
 * Stores a window's restored top-left corner under the product's server key in the current user's
 * registry, as two numbers whose names start with a prefix, and puts it back later.
 * RestoreWindowPos uses the stored corner only when it lies inside the desktop with kMargin to
 * spare. When nothing is stored or the corner fails that test, it centres the window instead.
 */
#include "monitor/app.h"

#include "net/platform.h"
#include "settings/oem.h"
#include "settings/product_constants.h"
#include "ui/wnd.h"

#include <string>

namespace {

// How much of a window must lie inside the desktop, from its stored top-left corner on.
const LONG kMargin = 50;

// A 4-byte number as stored, whatever its type; 0 when it cannot be read.
LONG ReadNumber(HKEY key, const std::wstring& name)
{
    // A missing value or one longer than 4 bytes fails the query and gives 0, which the restore
    // check rejects as unstored.
    LONG number = 0;
    DWORD size = sizeof(number);
    if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) !=
        ERROR_SUCCESS) {
        return 0;
    }
    return number;
}

void WriteNumber(HKEY key, const std::wstring& name, LONG number)
{
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
}

} // namespace

void CPavixApp::SaveWindowPos(const wchar_t* prefix, CWnd* window)
{
    HKEY key = nullptr;
    if (Platform().CreateRegistryKey(HKEY_CURRENT_USER, ProductConstant(PC_KEY_SERVER), KEY_WRITE, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    // The normal position: where the window is when restored, also while hidden or minimised.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    GetWindowPlacement(window->m_hWnd, &placement);
    WriteNumber(key, std::wstring(prefix) + L"Left", placement.rcNormalPosition.left);
    WriteNumber(key, std::wstring(prefix) + L"Top", placement.rcNormalPosition.top);
    RegCloseKey(key);
}

void CPavixApp::RestoreWindowPos(const wchar_t* prefix, CWnd* window)
{
    LONG left = 0;
    LONG top = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ProductConstant(PC_KEY_SERVER), 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        left = ReadNumber(key, std::wstring(prefix) + L"Left");
        top = ReadNumber(key, std::wstring(prefix) + L"Top");
        RegCloseKey(key);
    }

    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    const LONG width = desktop.right - desktop.left;
    const LONG height = desktop.bottom - desktop.top;
    // On a 1920 by 1080 desktop, a stored corner of 1900,100 fails because 1900 > 1870, and the
    // window is centred. A corner with 0 on either axis is never restored.
    if (left > 0 && top > 0 && left <= width - kMargin && top <= height - kMargin) {
        SetWindowPos(window->m_hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return;
    }
    RECT own = {};
    GetWindowRect(window->m_hWnd, &own);
    // Centres by size alone, so a window wider than the desktop gets a negative x.
    const LONG x = (width - (own.right - own.left)) / 2;
    const LONG y = (height - (own.bottom - own.top)) / 2;
    SetWindowPos(window->m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
