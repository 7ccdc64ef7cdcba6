/*
 * Loads an optional customisation library from the program's folder into one global record of
 * function pointers, and routes each product query through it. When an export is absent, the query
 * falls back on the built-in tables and placeholder rewriting instead. LoadOemLibrary must run
 * before the queries can consult the library; until then, or when loading fails, the pointers are
 * null and the built-in path answers. Conversions give the library a fixed-size copy of the
 * caller's text, because its exports take no size, then copy the result back cut to the caller's
 * capacity.
 */
#include "settings/oem.h"

#include "settings/placeholders.h"

#include <cstddef>

namespace {

// The size of the work copy handed to the library's conversions: the largest buffer the
// library has ever been given.
const int kConversionSize = 1024;
const wchar_t kLibraryName[] = L"wendoc2.dll";

// Zero-initialised at namespace scope, so every export pointer stays null until LoadOemLibrary
// resolves it; the null checks below rely on that.
OemCustomisation g_oem;

template <class Function> bool Resolve(Function& member, const char* name)
{
    // GetProcAddress yields a generic procedure pointer; the detour through void* converts it to
    // the exact type of member. A missing export leaves member null, and its getter then falls
    // back to the built-in answer.
    member = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(g_oem.module, name)));
    return member != nullptr;
}

// The library's full path: the folder of module followed by the library's name. False
// when the module's path cannot be read whole or the result would not fit.
bool LibraryPath(HMODULE module, wchar_t (&path)[MAX_PATH])
{
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // 0 means the call failed, and MAX_PATH means the path was truncated without room for its
    // terminator, so both are refused.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    wchar_t* name = nullptr;
    // Keeps the position after the last backslash, so for C:\App\prog.exe name points at prog.exe.
    for (wchar_t* p = path; *p; ++p) {
        if (*p == L'\\') {
            name = p + 1;
        }
    }
    if (!name) {
        return false;
    }
    // room counts the characters from name to the end of path, terminator included. For example, a
    // folder part of 250 characters leaves 10, too few for the library's name, which needs 12
    // characters with its terminator.
    const std::size_t room = static_cast<std::size_t>(MAX_PATH - (name - path));
    if (sizeof(kLibraryName) / sizeof(kLibraryName[0]) > room) {
        return false;
    }
    lstrcpynW(name, kLibraryName, static_cast<int>(room));
    return true;
}

} // namespace

int LoadOemLibrary(HMODULE module, int)
{
    wchar_t path[MAX_PATH] = {};
    if (!LibraryPath(module, path)) {
        return 0;
    }
    // Loaded by full path, so no search order is involved; the handle is never freed here, even
    // when an export turns out to be missing.
    g_oem.module = LoadLibraryW(path);
    if (!g_oem.module) {
        return 0;
    }
    // && stops at the first missing export: the pointers after it stay null and use the built-ins,
    // while the ones before it remain in use.
    const bool complete = Resolve(g_oem.getLogoBitmap, "OEMGetLogoBitmap") &&
                          Resolve(g_oem.getWizardTopBitmap, "OEMGetWizardTopBitmap") &&
                          Resolve(g_oem.getStringA, "OEMGetSarnelloStringA") &&
                          Resolve(g_oem.getStringW, "OEMGetSarnelloStringW") &&
                          Resolve(g_oem.getFeatures, "OEMGetSarnelloFeatures") &&
                          Resolve(g_oem.convertStringA, "OEMConvertStringA") &&
                          Resolve(g_oem.convertStringW, "OEMConvertStringW") &&
                          Resolve(g_oem.convertDialogItems, "OEMConvertDialogItems") &&
                          Resolve(g_oem.getOemId, "OEMGetOEMID") && Resolve(g_oem.getColor, "OEMGetColor");
    return complete ? 0 : -1;
}

HMODULE GetOemModule()
{
    return g_oem.module;
}

HBITMAP GetOemLogoBitmap()
{
    return g_oem.getLogoBitmap ? g_oem.getLogoBitmap() : nullptr;
}

HBITMAP GetOemWizardTopBitmap()
{
    return g_oem.getWizardTopBitmap ? g_oem.getWizardTopBitmap() : nullptr;
}

const wchar_t* ProductConstant(int id)
{
    if (!g_oem.getStringW) {
        return BuiltInProductConstant(id);
    }
    // A null answer from the library becomes "" rather than the built-in value, so callers never
    // receive null.
    const wchar_t* text = g_oem.getStringW(id);
    return text ? text : L"";
}

const char* ProductConstantA(int id)
{
    if (!g_oem.getStringA) {
        return BuiltInProductConstantA(id);
    }
    const char* text = g_oem.getStringA(id);
    return text ? text : "";
}

DWORD GetProductFeatures()
{
    return g_oem.getFeatures ? g_oem.getFeatures() : BuiltInFeatures();
}

int GetOemId()
{
    return g_oem.getOemId ? g_oem.getOemId() : BuiltInOemId();
}

COLORREF GetOemColor(int index)
{
    return g_oem.getColor ? g_oem.getColor(index) : BuiltInColor(index);
}

void ConvertString(wchar_t* text, int capacity)
{
    // A non-positive capacity leaves text untouched, since there would be no room even for the
    // terminator.
    if (capacity <= 0) {
        return;
    }
    if (!g_oem.convertStringW) {
        SubstitutePlaceholders(text, capacity);
        return;
    }
    // The library is given a zeroed 1024-character copy because its conversion takes no size. The
    // last character is forced to a terminator afterwards, and the copy back is cut to the
    // caller's capacity.
    wchar_t work[kConversionSize] = {};
    lstrcpynW(work, text, kConversionSize);
    g_oem.convertStringW(work);
    work[kConversionSize - 1] = L'\0';
    lstrcpynW(text, work, capacity);
}

void ConvertStringA(char* text, int capacity)
{
    if (capacity <= 0) {
        return;
    }
    // Same steps as ConvertString, with the narrow export and the narrow built-in fallback.
    if (!g_oem.convertStringA) {
        SubstitutePlaceholdersA(text, capacity);
        return;
    }
    char work[kConversionSize] = {};
    lstrcpynA(work, text, kConversionSize);
    g_oem.convertStringA(work);
    work[kConversionSize - 1] = '\0';
    lstrcpynA(text, work, capacity);
}

void ConvertDialogItems(HWND window)
{
    if (g_oem.convertDialogItems) {
        g_oem.convertDialogItems(window);
    } else {
        SubstituteWindowTexts(window);
    }
}
