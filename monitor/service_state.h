#ifndef MONITOR_SERVICE_STATE_H
#define MONITOR_SERVICE_STATE_H

#include <windows.h>

class VSystemUtil;

// The server's service state on a window that holds the state line (control 1030) and the
// Start (1031) and Stop (1032) buttons, as the status dialog does; its handlers of the same
// names call these. GUI thread only.

// Finds out whether the server is installed, whether the user may control services and in
// which state the server is; enables the buttons to match and writes the state line. The
// line is written, and the window redrawn, only when its text changes.
void UpdateServiceState(HWND dialog);
// Start and Stop: through the Service Control Manager, or on Windows 9x by running the
// server's executable from the monitor's folder (sysUtil's module) with "-start -q" or
// "-stop -q"; then UpdateServiceState. Failures show only in the state that follows.
void OnStartServer(HWND dialog, VSystemUtil& sysUtil);
void OnStopServer(HWND dialog, VSystemUtil& sysUtil);
// The dialog's command routing for Start and Stop: a click (BN_CLICKED) of either goes to
// OnStartServer or OnStopServer; false for any other command, which the caller routes on.
bool OnServiceCommand(HWND dialog, VSystemUtil& sysUtil, UINT id, int code);

#endif
