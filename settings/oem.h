#ifndef SETTINGS_OEM_H
#define SETTINGS_OEM_H

#include "settings/product_constants.h"

#include <windows.h>

// The OEM customisation library "wendoc2.dll" in the program's folder can supply the
// product texts, the placeholder conversion and a few presentation values. Its exports are
// C functions with the default (cdecl) calling convention.
struct OemCustomisation
{
    HMODULE module;
    HBITMAP(__cdecl* getLogoBitmap)();
    HBITMAP(__cdecl* getWizardTopBitmap)();
    const char*(__cdecl* getStringA)(int id);
    const wchar_t*(__cdecl* getStringW)(int id);
    DWORD(__cdecl* getFeatures)();
    void(__cdecl* convertStringA)(char* text);
    void(__cdecl* convertStringW)(wchar_t* text);
    void(__cdecl* convertDialogItems)(HWND window);
    int(__cdecl* getOemId)();
    COLORREF(__cdecl* getColor)(int index);
};

// Loads the library once at start-up from the folder of module, by its full path only, and
// resolves its ten exports in order. 0 when there is no library (or its path cannot be
// formed) or it is complete; -1 at the first missing export, with the library kept loaded
// and the exports before it in use. reserved is not read.
int LoadOemLibrary(HMODULE module, int reserved);
HMODULE GetOemModule();

// Each asks the library when its export was resolved, else answers from the built-in
// defaults. The texts are never null ("" stands for a missing one); callers use them at
// once or copy them.
HBITMAP GetOemLogoBitmap();
HBITMAP GetOemWizardTopBitmap();
const wchar_t* ProductConstant(int id);
const char* ProductConstantA(int id);
DWORD GetProductFeatures();
int GetOemId();
COLORREF GetOemColor(int index);

// Rewrite product placeholders in a caller's buffer of capacity characters in place; the
// result is cut to fit it. The library converts a work copy of 1024 characters.
void ConvertString(wchar_t* text, int capacity);
void ConvertStringA(char* text, int capacity);
void ConvertDialogItems(HWND window);

#endif
