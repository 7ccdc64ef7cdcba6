#ifndef MONITOR_APP_H
#define MONITOR_APP_H

#include "settings/system.h"
#include "ui/app.h"

class CWnd;

// The monitor's application object.
class CPavixApp : public CWinApp
{
public:
    CPavixApp();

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
    // The primary language (low byte of a LANGID) in which texts are loaded.
    BYTE m_language;
};

extern CPavixApp theApp;

#endif
