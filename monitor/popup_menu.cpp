/*
 * Builds the menu and takes the cursor position in the constructor, shows the menu at that
 * position in Track, and destroys the menu handle in the destructor.
 */
#include "monitor/popup_menu.h"

#include "monitor/app.h"
#include "res/resource.h"

MonitorMenu::MonitorMenu() : m_hMenu(CreatePopupMenu()), m_cursor()
{
    // Each text is appended before the next one overwrites the shared buffer.
    AppendMenuW(m_hMenu, MF_STRING, ID_SETTINGS, theApp.LoadLocalString(IDS_MENU_SETTINGS));
    AppendMenuW(m_hMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m_hMenu, MF_STRING, ID_QUIT, theApp.LoadLocalString(IDS_MENU_QUIT));
    GetCursorPos(&m_cursor);
}

MonitorMenu::~MonitorMenu()
{
    DestroyMenu(m_hMenu);
}

void MonitorMenu::Track(HWND window)
{
    // Blocks until the menu closes.
    TrackPopupMenu(m_hMenu, TPM_RIGHTBUTTON, m_cursor.x, m_cursor.y, 0, window, nullptr);
}
