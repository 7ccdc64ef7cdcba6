#ifndef SETTINGS_SYSTEM_H
#define SETTINGS_SYSTEM_H

#include <windows.h>

// Holder of the module whose path and string tables the program reads: the program's own
// executable unless the owner stores another handle.
class VSystemUtil
{
public:
    VSystemUtil();

    // The module's folder with a trailing backslash ("" when its path cannot be read), in
    // a process-wide buffer that the next call overwrites (GUI thread only).
    const wchar_t* GetModuleDirectory();
    // String-table entry id in the language (the primary-language part of a LANGID),
    // falling back to English when it is empty there; "" when English lacks it too or
    // the module handle is null. In a process-wide buffer of 1000 characters that the
    // next call overwrites (GUI thread only). Entries are cut to 499 characters.
    const wchar_t* LoadStringInLanguage(BYTE language, UINT id);

    HMODULE m_hModule;
};

// One row per user-interface language, closed by a row whose primary language is 0.
struct LanguageTableRow
{
    BYTE primaryLanguage;
    LANGID langId;
    const wchar_t* code;
    DWORD number;
};
extern const LanguageTableRow LanguageTable[];

// The system folder with a trailing backslash, in a process-wide buffer (GUI thread only).
const wchar_t* GetSystemDirectoryPath();
// Appends "\" to a non-empty path that lacks it; the buffer must have room for it.
void AddBackslash(wchar_t* path);

// Reads a REG_SZ or REG_EXPAND_SZ value (expanded) into output, cut to maxChars - 1
// characters. Machine-wide keys are read in their 32-bit view. Returns the length of the
// output, which is "" when the key, the value or its type does not fit.
int ReadRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* valueName, wchar_t* output,
                       int maxChars);

BOOL IsNT();
BOOL IsNT5OrLater();
BOOL IsTerminalServer();
// True when name is an entry of the system's "ProductSuite" list (case-sensitive).
BOOL IsProductSuiteInstalled(const wchar_t* name);

// The primary language of the user interface; where the system does not tell it, the
// language of gdi.exe in the system folder.
BYTE UiPrimaryLanguage();
// The LANGID of the first translation in the file's version resource (null: gdi.exe in
// the system folder); 0 when there is none.
WORD LanguageOfFile(const wchar_t* path);
WORD PrimaryLanguageOfFile(const wchar_t* path);

// Starts "executable" arguments without waiting for it: 0 when it started, -1 otherwise
// (also for a command line longer than 499 characters).
int StartProcess(const wchar_t* executable, const wchar_t* arguments);

#endif
