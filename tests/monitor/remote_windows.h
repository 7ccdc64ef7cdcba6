#ifndef TESTS_MONITOR_REMOTE_WINDOWS_H
#define TESTS_MONITOR_REMOTE_WINDOWS_H

#include "tests/monitor/status_fixture.h"

#include <windows.h>

#include <string>
#include <vector>

// Windows of another process, read as a tool outside the program reads them: window handles
// hold across processes, texts come through WM_GETTEXT, and a list view's items through
// memory lent in that process. Every question waits a bounded time for the answer.

// The first top-level window of the process with the class and title (null: any); with
// visibleOnly, only a visible one.
HWND TopWindowOf(DWORD process, const wchar_t* className, const wchar_t* title, bool visibleOnly = false);
// A window's text; "" when it did not answer in time.
std::wstring TextOf(HWND window);
// The rows of the list view, which belongs to the process.
std::vector<ListRow> RowsOf(HANDLE process, HWND list);

#endif
