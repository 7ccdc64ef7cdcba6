/*
 * Rewrites product placeholders by replacing whole words into a std::wstring, then copies the
 * result back cut to the smaller of the caller's capacity and 1024 characters. Narrow texts are
 * widened through the ANSI code page, substituted and narrowed back. Window texts are read,
 * substituted and set back, for the window itself and for each descendant whose class name
 * contains static or button. The values always come from the built-in table, never from the
 * customisation library.
 */
#include "settings/placeholders.h"

#include "settings/product_constants.h"

#include <cwchar>
#include <string>

namespace {

const int kWorkSize = 1024;
const int kClassNameSize = 255;

// Caps the claimed capacity at the work size, so a result never exceeds 1023 characters plus
// terminator whatever buffer size the caller passes.
int Bounded(int capacity)
{
    return capacity < kWorkSize ? capacity : kWorkSize;
}

// Reads a window's text, substitutes and sets it back, also when nothing changed.
void SubstituteText(HWND window)
{
    wchar_t text[kWorkSize] = {};
    // A longer window text comes back truncated to 1023 characters and is set back that way.
    GetWindowTextW(window, text, kWorkSize);
    SubstitutePlaceholders(text, kWorkSize);
    SetWindowTextW(window, text);
}

} // namespace

int ReplaceAll(wchar_t* text, int capacity, const wchar_t* word, const wchar_t* value)
{
    // Searching first lets a text without the word return 0 untouched, without building a copy.
    const wchar_t* found = std::wcsstr(text, word);
    if (!found || capacity <= 0) {
        return 0;
    }
    const std::size_t wordLength = std::wcslen(word);
    std::wstring result;
    const wchar_t* rest = text;
    // Each search resumes after the replaced word in the original text, so the inserted value is
    // never searched; replacing "A" by "AA" in "AxA" gives "AAxAA" in one pass.
    while (found) {
        result.append(rest, static_cast<std::size_t>(found - rest));
        result.append(value);
        rest = found + wordLength;
        found = std::wcsstr(rest, word);
    }
    result.append(rest);

    // Capacity 10 leaves room for 9 characters: a 15-character result is cut to 9, and the
    // terminator is copied along with them.
    const std::size_t limit = static_cast<std::size_t>(Bounded(capacity) - 1);
    if (result.size() > limit) {
        result.resize(limit);
    }
    std::wmemcpy(text, result.c_str(), result.size() + 1);
    return 1;
}

wchar_t* SubstitutePlaceholders(wchar_t* text, int capacity)
{
    ReplaceAll(text, capacity, L"APP_NAME", BuiltInProductConstant(PC_CLIENT_NAME));
    ReplaceAll(text, capacity, L"PRODUCT_NAME", BuiltInProductConstant(PC_CLIENT_NAME));
    ReplaceAll(text, capacity, L"PN_SERVER", BuiltInProductConstant(PC_SERVER_NAME));
    // Matters only when the client name is overridden: the built-in one is this word.
    ReplaceAll(text, capacity, L"Sarnello", BuiltInProductConstant(PC_CLIENT_NAME));
    return text;
}

char* SubstitutePlaceholdersA(char* text, int capacity)
{
    if (capacity <= 0) {
        return text;
    }
    wchar_t wide[kWorkSize] = {};
    // With -1 the terminator is converted too; a text needing more than 1023 wide characters makes
    // the call return 0, and the text is left as it was.
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kWorkSize - 1) == 0) {
        return text;
    }
    SubstitutePlaceholders(wide, kWorkSize);
    char narrow[kWorkSize] = {};
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, kWorkSize - 1, nullptr, nullptr) == 0) {
        return text;
    }
    lstrcpynA(text, narrow, Bounded(capacity));
    return text;
}

BOOL SubstituteWindowTexts(HWND window)
{
    SubstituteText(window);
    return EnumChildWindows(window, SubstituteChildText, 0);
}

BOOL CALLBACK SubstituteChildText(HWND child, LPARAM)
{
    wchar_t className[kClassNameSize] = {};
    GetClassNameW(child, className, kClassNameSize);
    // Lowers A to Z by hand so the class-name match ignores case; the loop covers all 255
    // characters, and the zeroed ones past the name stay zero.
    for (wchar_t& c : className) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    if (std::wcsstr(className, L"static") || std::wcsstr(className, L"button")) {
        SubstituteText(child);
    }
    // Always TRUE, so the enumeration visits every descendant.
    return TRUE;
}
