#include "monitor/popup_menu.h"

#include "monitor/app.h"
#include "res/resource.h"

void TrackMonitorMenu(HWND window)
{
    HMENU menu = CreatePopupMenu();
    // Each text is appended before the next one overwrites the shared buffer.
    AppendMenuW(menu, MF_STRING, ID_SETTINGS, theApp.LoadLocalString(IDS_MENU_SETTINGS));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, ID_QUIT, theApp.LoadLocalString(IDS_MENU_QUIT));
    POINT cursor = {};
    GetCursorPos(&cursor);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
    DestroyMenu(menu);
}
