#ifndef MONITOR_APP_H
#define MONITOR_APP_H

#include "settings/system.h"
#include "ui/app.h"

class CFrameWnd;
class CPavixDlg;
class CWnd;

// The monitor's application object: starts the program (OEM library, language, settings,
// WinSock, one instance per desktop, the hidden main window and the status dialog), serves
// the windows their texts and the stored position, handles Settings and Quit, and cleans up
// at exit. GUI thread only.
class CPavixApp : public CWinApp
{
public:
    CPavixApp();

    // FALSE ends the program: an incomplete OEM library, no WinSock 2.2 (after a message),
    // or another instance brought to the front.
    BOOL InitInstance() override;
    // Frees the status dialog (unless its reconnect worker still runs), stops WinSock.
    int ExitInstance() override;
    // Settings (32772) and Quit (32773).
    BOOL OnCmdMsg(UINT id, int code) override;
    // The monitor has no help.
    void WinHelp(DWORD_PTR data, UINT command) override;

    // Brings the top window with this title (and its last active popup) to the front,
    // shown normally when it is hidden or minimised: 0, or 1 when there is none.
    int ActivatePreviousInstance(const wchar_t* title);
    // The settings sheet with the Connection page, then DisconnectServer, whatever the user
    // chose.
    void OnSettings();
    // Closes the main window, which ends the program in order.
    void OnQuit();
    // Closes every connection without waiting; the reconnect worker then connects to the
    // target stored at that moment.
    void DisconnectServer();

    // Localised texts (local_texts.cpp). The language comes from the machine-wide
    // "Language" value, 7 (German) when there is none, the user's interface language when
    // its low byte is 0.
    void ChooseLanguage();
    // The text with the string-table id in the chosen language, else English, else German,
    // with the product placeholders replaced; "" when no table holds it. In one buffer of
    // 1024 characters that the next call overwrites (GUI thread only).
    const wchar_t* LoadLocalString(UINT id);
    // A REG_DWORD value under the server product's key (in the 32-bit view); defaultValue
    // when the key, the value or its type does not fit.
    DWORD ReadRegistryDword(HKEY root, const wchar_t* valueName, DWORD defaultValue);

    // The window's position under the server product's per-user key (window_position.cpp):
    // values prefix + "Left" and prefix + "Top".
    void SaveWindowPos(const wchar_t* prefix, CWnd* window);
    // Puts the window at its stored position when that lies on the desktop, else centres it.
    void RestoreWindowPos(const wchar_t* prefix, CWnd* window);

    // The module whose string tables are read: the program's own until the application
    // takes its instance handle.
    VSystemUtil m_sysUtil;
    // Owned; null until InitInstance makes it and after ExitInstance.
    CPavixDlg* m_pStatusDlg;
    // The main window, never shown; it frees itself when destroyed.
    CFrameWnd* m_pHiddenFrame;
    // The primary language (low byte of a LANGID) in which texts are loaded.
    BYTE m_language;
    // "Orbenta Monitor" through the OEM conversion: the title of the main window and the
    // status dialog, and the key of the one-instance rule.
    wchar_t m_szTitle[200];
};

extern CPavixApp theApp;

#endif
