#ifndef MONITOR_OPTIONS_PORT_H
#define MONITOR_OPTIONS_PORT_H

#include "ui/propsheet.h"

// The "Connection" page of the settings sheet: shows the host and admin port the monitor
// connects to and, on OK or Apply, stores them as a remote target of the user's own. The
// host is stored as typed; a port field that does not hold a port number keeps the stored
// port.
class COptionsPort : public CPropertyPage
{
public:
    COptionsPort();

    BOOL OnApply() override;

protected:
    BOOL OnInitDialog() override;
    // A change in either field makes Apply available.
    BOOL OnCmdMsg(UINT id, int code) override;
};

// The number an edit field holds as an unsigned decimal number of 32 bits (blanks around it
// allowed), or 0 when it holds anything else. A number above 65535 is taken as it is: the
// connection to it fails, and the worker keeps trying, as for an empty host.
DWORD ReadPortNumber(const wchar_t* text);

#endif
