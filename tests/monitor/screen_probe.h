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

#endif
