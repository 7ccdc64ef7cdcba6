#include "monitor/tray.h"

#include "monitor/popup_menu.h"
#include "ui/app.h"

#include <shellapi.h>

namespace {

const int kTipLength = 64;

} // namespace

VTray::VTray() : m_szTip(), m_pOwner(nullptr), m_nIconId(0) {}

BOOL VTray::CreateTray(CWnd* owner, UINT iconId, const wchar_t* tip)
{
    if (!owner || iconId == 0 || !tip) {
        return FALSE;
    }
    m_pOwner = owner;
    m_nIconId = iconId;
    lstrcpynW(m_szTip, tip, kTipLength + 1);
    return Create(nullptr, L"", WS_OVERLAPPEDWINDOW, rectDefault);
}

BOOL VTray::NotifyIcon(DWORD message, UINT iconId, UINT resourceId, const wchar_t* tip)
{
    if (!m_pOwner) {
        return FALSE;
    }
    HICON icon = static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resourceId),
                                               IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    // The form with a 128-character tip, in the size the shell knows for this word size.
    NOTIFYICONDATAW data = {};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = m_hWnd;
    data.uID = iconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAYNOTIFY;
    data.hIcon = icon;
    if (tip) {
        lstrcpynW(data.szTip, tip, sizeof(data.szTip) / sizeof(data.szTip[0]));
    }
    const BOOL result = Shell_NotifyIconW(message, &data);
    if (icon) {
        DestroyIcon(icon);
    }
    return result;
}

BOOL VTray::AddIcon()
{
    return NotifyIcon(NIM_ADD, ID_TRAYICON, m_nIconId, m_szTip);
}

BOOL VTray::ModifyIcon()
{
    return NotifyIcon(NIM_MODIFY, ID_TRAYICON, m_nIconId, m_szTip);
}

BOOL VTray::DeleteIcon()
{
    return NotifyIcon(NIM_DELETE, ID_TRAYICON, m_nIconId, nullptr);
}

LRESULT VTray::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TRAYNOTIFY) {
        OnTrayNotify(wParam, lParam);
        return 0;
    }
    return CFrameWnd::DefWindowProc(message, wParam, lParam);
}

LRESULT VTray::OnTrayNotify(WPARAM iconId, LPARAM mouseMessage)
{
    if (!m_pOwner) {
        return 0;
    }
    if (mouseMessage == WM_LBUTTONDOWN && iconId == ID_TRAYICON) {
        ::ShowWindow(m_pOwner->m_hWnd, SW_SHOWNORMAL);
        ::SetForegroundWindow(m_pOwner->m_hWnd);
    } else if (mouseMessage == WM_RBUTTONDOWN) {
        ShowMenu();
    }
    return 0;
}

void VTray::ShowMenu()
{
    MonitorMenu menu;
    ::SetForegroundWindow(m_pOwner->m_hWnd);
    // A chosen command comes to this frame, which passes it on to the application.
    menu.Track(m_hWnd);
    // The known remedy for a notification-area menu: a message to its window right after,
    // so that the next menu opens and closes properly.
    PostMessage(WM_USER);
}

void VTray::PostNcDestroy() {}
