#ifndef TESTS_MONITOR_SCREEN_PROBE_H
#define TESTS_MONITOR_SCREEN_PROBE_H

#include <windows.h>

#include <string>
#include <vector>

// What this process shows on the screen, as a user sees it.

// The window of a popup menu that this process shows, if any; the shell keeps hidden menu
// windows of its own.
HWND OpenMenu();
// A visible top-level window of this process with the title, if any.
HWND ShownWindow(const wchar_t* title);
// The item texts of the open menu, "-" for a separator.
std::vector<std::wstring> MenuTexts(HWND menuWindow);
// Screen coordinates of the centre of the item at index.
POINT MenuItemCentre(HWND menuWindow, int index);

// The centre of the icon that the Wine desktop's taskbar shows rightmost: the only one in
// the session.
POINT IconCentre();
// Whether the notification area holds the program's icon of the tray window (of any
// process): a modify that changes nothing succeeds only for an icon it holds.
bool IconPresent(HWND tray);

#endif
