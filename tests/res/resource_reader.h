#ifndef TESTS_RES_RESOURCE_READER_H
#define TESTS_RES_RESOURCE_READER_H

#include <windows.h>

#include <string>
#include <vector>

// The resources of this test program, which links the monitor's, read in exactly the
// language asked for (no fallback), through FindResourceExW and LoadResource.

struct LanguageCase
{
    const char* name;
    BYTE primary; // what VSystemUtil::LoadStringInLanguage takes
    LANGID langId;
};
// The nine languages of the string tables.
extern const LanguageCase kLanguages[9];

// The bytes of a resource; empty when there is none in exactly that language.
std::vector<BYTE> ExactResource(LPCWSTR type, LPCWSTR name, LANGID langId);
// String-table entry id in exactly langId; false when its block holds no such entry.
bool ExactString(LANGID langId, UINT id, std::wstring& text);

struct DialogItem
{
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    DWORD id;
    std::wstring className; // predefined classes by name ("Button", "Edit", "Static")
    std::wstring text;
};

struct DialogTemplate
{
    bool extended;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    std::wstring title;
    WORD pointSize;
    std::wstring face;
    std::vector<DialogItem> items;
};

// Reads an extended dialog template; false when it is not one or ends early.
bool ReadDialogTemplate(const std::vector<BYTE>& bytes, DialogTemplate& dialog);

#endif
