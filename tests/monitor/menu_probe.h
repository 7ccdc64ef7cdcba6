#ifndef TESTS_MONITOR_MENU_PROBE_H
#define TESTS_MONITOR_MENU_PROBE_H

#include <windows.h>

#include <string>
#include <vector>

// The window of a popup menu that this process shows, if any; the shell keeps hidden menu
// windows of its own.
HWND OpenMenu();
// The item texts of the open menu, "-" for a separator.
std::vector<std::wstring> MenuTexts(HWND menuWindow);
// Screen coordinates of the centre of the item at index.
POINT MenuItemCentre(HWND menuWindow, int index);

#endif
