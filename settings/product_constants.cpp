/*
 * Holds the built-in product texts and colours in constant tables indexed by id, with range checks
 * that turn any out-of-range id into "" or 0. Narrow texts are converted on each call into a
 * static row kept per id, and the returned pointer refers to that row.
 */
#include "settings/product_constants.h"

namespace {

// PC_LAST is itself a valid id, so the table holds one entry more than its value.
const int kConstantCount = PC_LAST + 1;
const int kNarrowRowSize = 200;
const int kColorCount = 8;

// Constant-initialised: the global settings object reads it before main.
constexpr const wchar_t* kBuiltIn[kConstantCount] = {
    L"",
    L"Sarnello",
    L"Velloran Orbenta",
    L"Sarnello",
    L"Software\\Velloran\\Orbenta3\\Server",
    L"Software\\Velloran\\Orbenta3\\Admin",
    L"Software\\Velloran\\Orbenta3\\Client",
    L"Software\\Velloran\\Orbenta3\\CtiMain",
    L"Software\\Velloran\\Orbenta3\\Install",
    L"Software\\Velloran\\Orbenta3\\Multiline",
    L"Software\\Velloran\\Ferrolith2",
    L"Software\\Velloran\\Ferrolith2\\Admin",
    L"Velloran Ferrolith",
    L"Velloran",
    L"www.velloran.example",
    L"support@velloran.example",
    L"www.velloran.example",
    L"support@velloran.example",
    L"",
    L"",
    L"",
    L"",
    L"",
    L"",
    L"",
    L"",
    L"",
    L"",
    L"halvex",
    L"GundraMutex",
    L"GundraRunMutex",
    L"7221",
    L"Velloran Orbenta Hidden Main",
    L"halvex.exe",
    L"7230",
    L"Miravel.exe",
    L"TesquinOutlookAddIn.dll",
    L"Sarnello3",
    L"",
};

constexpr COLORREF kBuiltInColor[kColorCount] = {0, 0x42008C, 0x42008C, 0x97F9E8, 0, 0xC0C0C0, 0, 0};

// One row per id, so narrow results for different ids never overwrite each other.
char g_narrowRows[kConstantCount][kNarrowRowSize];

// The unsigned cast turns negative values into large ones, so one comparison rejects both ends; -1
// becomes the largest unsigned value.
bool InRange(int value, int count)
{
    return static_cast<unsigned>(value) < static_cast<unsigned>(count);
}

} // namespace

const wchar_t* BuiltInProductConstant(int id)
{
    return InRange(id, kConstantCount) ? kBuiltIn[id] : L"";
}

const char* BuiltInProductConstantA(int id)
{
    if (!InRange(id, kConstantCount)) {
        return "";
    }
    char* row = g_narrowRows[id];
    // On failure, for example a text needing more than 200 bytes, the row is emptied so it never
    // holds a partial or stale text.
    if (WideCharToMultiByte(CP_ACP, 0, kBuiltIn[id], -1, row, kNarrowRowSize, nullptr, nullptr) == 0) {
        row[0] = '\0';
    }
    return row;
}

DWORD BuiltInFeatures()
{
    return 0xEFFF;
}

int BuiltInOemId()
{
    return 0;
}

COLORREF BuiltInColor(int index)
{
    return InRange(index, kColorCount) ? kBuiltInColor[index] : 0;
}
