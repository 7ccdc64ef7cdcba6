#ifndef MONITOR_TRAY_H
#define MONITOR_TRAY_H

#include "ui/frame.h"

#include <windows.h>

// The icon's id within the tray window, and the message the shell sends the tray window
// for the icon's mouse input (wParam the icon id, lParam the mouse message).
const UINT ID_TRAYICON = 20000;
const UINT WM_TRAYNOTIFY = 20001;

// A hidden window that owns the program's icon in the notification area and answers its
// mouse input: a left click shows its owner, a right click opens the Settings/Quit menu,
// whose commands go on to the application object.
class VTray : public CFrameWnd
{
public:
    VTray();

    // FALSE without an owner, an icon or a tip; the tip is cut to 64 characters.
    BOOL CreateTray(CWnd* owner, UINT iconId, const wchar_t* tip);
    // The shell's answer to message (NIM_ADD, NIM_MODIFY, NIM_DELETE) for the icon with the
    // 16 by 16 image of resourceId and the tip (none: no tip); FALSE before CreateTray.
    BOOL NotifyIcon(DWORD message, UINT iconId, UINT resourceId, const wchar_t* tip);
    BOOL AddIcon();
    BOOL ModifyIcon();
    BOOL DeleteIcon();

    // The icon's mouse input; returns 0.
    virtual LRESULT OnTrayNotify(WPARAM iconId, LPARAM mouseMessage);

    wchar_t m_szTip[65];
    CWnd* m_pOwner;
    UINT m_nIconId;

protected:
    // The shell's callback arrives here, since no handler of the frame takes it.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The status dialog holds the tray as a member: the window's end leaves the object.
    void PostNcDestroy() override;

private:
    void ShowMenu();
};

#endif
