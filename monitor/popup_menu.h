#ifndef MONITOR_POPUP_MENU_H
#define MONITOR_POPUP_MENU_H

#include <windows.h>

// The Settings/Quit popup menu of the status dialog and of the notification icon, in the
// chosen language; the caller destroys it. GUI thread only.
HMENU CreateMonitorMenu();

#endif
