#ifndef MONITOR_BACK_COLOR_H
#define MONITOR_BACK_COLOR_H

#include "ui/wnd.h"

// A static control drawn without a background of its own: the dialog's background shows
// through its text. The status dialog's state line is one; since nothing erases the old
// text, whoever changes the text redraws the dialog with its background erased.
class CBackColor : public CWnd
{
public:
    // Reflected WM_CTLCOLORSTATIC and WM_CTLCOLORBTN: transparent text on the stock null
    // brush for left, centred and right-aligned text; any other kind keeps the parent's
    // colouring.
    HBRUSH CtlColor(HDC dc, UINT nCtlColor) override;
};

#endif
