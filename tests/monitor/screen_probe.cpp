/*
 * Looks at what this process shows on the screen: its open popup menu with item texts and centres,
 * its visible titled windows, the taskbar icon's position and whether the tray icon is present.
 * The functions keep no state. The menu helpers take the window that OpenMenu found and get its
 * HMENU through MN_GETHMENU.
 */
#include "tests/monitor/screen_probe.h"

#include "monitor/tray.h"

#include <shellapi.h>

namespace {

bool ShownByThisProcess(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // The visibility test skips the hidden menu windows the shell keeps.
    return IsWindowVisible(window) && process == GetCurrentProcessId();
}

BOOL CALLBACK FindOwnMenu(HWND window, LPARAM result)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // "#32768" is the system class of popup-menu windows.
    if (lstrcmpW(className, L"#32768") == 0 && ShownByThisProcess(window)) {
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }
    return TRUE;
}

HMENU MenuOf(HWND menuWindow)
{
    return reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
}

} // namespace

HWND OpenMenu()
{
    HWND found = nullptr;
    EnumWindows(FindOwnMenu, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND ShownWindow(const wchar_t* title)
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, nullptr, title)) != nullptr) {
        if (ShownByThisProcess(window)) {
            return window;
        }
    }
    return nullptr;
}

std::vector<std::wstring> MenuTexts(HWND menuWindow)
{
    std::vector<std::wstring> texts;
    HMENU menu = MenuOf(menuWindow);
    for (int index = 0; index < GetMenuItemCount(menu); ++index) {
        wchar_t text[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(index), text, 64, MF_BYPOSITION);
        // An item with ID 0 is read as a separator, so a command with ID 0 would also show as "-".
        texts.push_back(GetMenuItemID(menu, index) == 0 ? L"-" : text);
    }
    return texts;
}

POINT MenuItemCentre(HWND menuWindow, int index)
{
    RECT item = {};
    GetMenuItemRect(nullptr, MenuOf(menuWindow), static_cast<UINT>(index), &item);
    // If GetMenuItemRect fails, the rectangle stays zero and the centre is (0, 0).
    return {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
}

POINT IconCentre()
{
    RECT bar = {};
    GetWindowRect(FindWindowW(L"Shell_TrayWnd", nullptr), &bar);
    // Two pixels of margin are added on each side; with a 16-pixel small icon the width is 20, and
    // the centre is 10 pixels left of the bar's right edge.
    const int iconWidth = GetSystemMetrics(SM_CXSMICON) + 4;
    return {bar.right - iconWidth / 2, (bar.top + bar.bottom) / 2};
}

bool IconPresent(HWND tray)
{
    NOTIFYICONDATAW data = {};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = tray;
    data.uID = ID_TRAYICON;
    // A null tray gives false before the shell is asked.
    return tray && Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}
