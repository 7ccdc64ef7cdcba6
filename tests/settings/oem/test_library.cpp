// A stand-in OEM customisation library. One source, built into several DLLs that differ by
// OEM_VARIANT: 1 complete, 2 missing its first export, 3 missing "OEMGetOEMID", 4 returning
// null texts, 5 converting texts to the longest result its work buffer holds.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#define OEM_EXPORT extern "C" __declspec(dllexport)

namespace {

const int kWorkSize = 1024;
HWND g_lastDialog = nullptr;

} // namespace

#if OEM_VARIANT != 2
OEM_EXPORT HBITMAP OEMGetLogoBitmap()
{
    return reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(0xB17));
}
#endif

OEM_EXPORT HBITMAP OEMGetWizardTopBitmap()
{
    return reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(0xB18));
}

OEM_EXPORT const char* OEMGetSarnelloStringA(int id)
{
#if OEM_VARIANT == 4
    (void)id;
    return nullptr;
#else
    static char text[32];
    std::snprintf(text, sizeof(text), "oem %d", id);
    return text;
#endif
}

OEM_EXPORT const wchar_t* OEMGetSarnelloStringW(int id)
{
#if OEM_VARIANT == 4
    (void)id;
    return nullptr;
#else
    static wchar_t text[32];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"oem %d", id);
    return text;
#endif
}

OEM_EXPORT DWORD OEMGetSarnelloFeatures()
{
    return 0x1234;
}

OEM_EXPORT void OEMConvertStringA(char* text)
{
#if OEM_VARIANT == 5
    std::memset(text, 'x', kWorkSize - 1);
    text[kWorkSize - 1] = '\0';
#else
    char converted[kWorkSize];
    std::snprintf(converted, sizeof(converted), "OEM:%s", text);
    std::strcpy(text, converted);
#endif
}

OEM_EXPORT void OEMConvertStringW(wchar_t* text)
{
#if OEM_VARIANT == 5
    std::wmemset(text, L'x', kWorkSize - 1);
    text[kWorkSize - 1] = L'\0';
#else
    wchar_t converted[kWorkSize] = L"OEM:";
    std::wcsncat(converted, text, kWorkSize - 5);
    std::wcscpy(text, converted);
#endif
}

OEM_EXPORT void OEMConvertDialogItems(HWND window)
{
    g_lastDialog = window;
}

#if OEM_VARIANT != 3
OEM_EXPORT int OEMGetOEMID()
{
    return 77;
}
#endif

OEM_EXPORT COLORREF OEMGetColor(int index)
{
    return 0x010200 + index;
}

// Not an OEM export: lets the tests see what the conversion of dialog items was given.
OEM_EXPORT HWND TestLastDialog()
{
    return g_lastDialog;
}
