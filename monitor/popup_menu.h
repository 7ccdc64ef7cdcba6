#ifndef MONITOR_POPUP_MENU_H
#define MONITOR_POPUP_MENU_H

#include <windows.h>

// The Settings/Quit popup menu of the status dialog and of the notification icon, in the
// chosen language, at the cursor until the user chooses or dismisses it; the chosen
// command goes to window. GUI thread only.
void TrackMonitorMenu(HWND window);

#endif
