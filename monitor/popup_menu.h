#ifndef MONITOR_POPUP_MENU_H
#define MONITOR_POPUP_MENU_H

#include <windows.h>

// The Settings/Quit popup menu of the status dialog and of the notification icon, in the
// chosen language: built with the cursor's position taken when made, destroyed when it
// goes. GUI thread only.
class MonitorMenu
{
public:
    MonitorMenu();
    ~MonitorMenu();

    MonitorMenu(const MonitorMenu&) = delete;
    MonitorMenu& operator=(const MonitorMenu&) = delete;

    // Shows the menu at that cursor position until the user chooses or dismisses it; the
    // chosen command goes to window.
    void Track(HWND window);

private:
    HMENU m_hMenu;
    POINT m_cursor;
};

#endif
