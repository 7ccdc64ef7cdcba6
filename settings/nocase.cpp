/*
 * Compares and replaces wide text without regard to case. A to Z are lowered directly, other units
 * below 0x100 and 0xFFFF stay as they are, and the rest go through the invariant locale.
 */
#include "settings/strings.h"

#include <windows.h>

#include <cwchar>

namespace {

wchar_t LowerCharacter(wchar_t c)
{
    if (c >= L'A' && c <= L'Z') {
        return static_cast<wchar_t>(c - L'A' + L'a');
    }
    if (c < 0x100 || c == 0xFFFF) {
        return c;
    }
    wchar_t lowered = c;
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, &c, 1, &lowered, 1) != 1) {
        return c;
    }
    return lowered;
}

} // namespace

void VString::ToLower()
{
    for (wchar_t& c : *this) {
        c = LowerCharacter(c);
    }
}

int CompareNoCase(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        const wchar_t la = LowerCharacter(*a);
        const wchar_t lb = LowerCharacter(*b);
        // Stops at the end of a or at the first difference, and gives the difference of the
        // lowered units taken as unsigned 16-bit values.
        if (la == 0 || la != lb) {
            return static_cast<int>(static_cast<unsigned short>(la)) -
                   static_cast<int>(static_cast<unsigned short>(lb));
        }
    }
}

int VString::ReplaceNoCase(const wchar_t* find, const wchar_t* replacement, bool all)
{
    const size_type findLength = find ? std::wcslen(find) : 0;
    if (findLength == 0) {
        return 0;
    }
    const std::wstring inserted = replacement ? replacement : L"";

    // Matches are found in a lowered copy that is edited in step with *this, so positions agree in
    // both.
    VString lowered(*this);
    lowered.ToLower();
    VString loweredFind(find);
    loweredFind.ToLower();

    // When the text grows, the matches are counted first so that one reserve covers them all: 3
    // matches of a 2-unit find replaced by 5 units add 9.
    if (inserted.size() > findLength) {
        size_type matches = 0;
        for (size_type at = lowered.find(loweredFind); at != npos;
             at = lowered.find(loweredFind, at + findLength)) {
            ++matches;
        }
        reserve(size() + (inserted.size() - findLength) * matches);
    }

    int count = 0;
    size_type position = 0;
    while (position < lowered.size()) {
        const size_type at = lowered.find(loweredFind, position);
        if (at == npos) {
            break;
        }
        replace(at, findLength, inserted);
        lowered.replace(at, findLength, inserted);
        ++count;
        // The search resumes after the inserted text, so a replacement that contains find is not
        // matched again.
        position = at + inserted.size();
        if (!all) {
            break;
        }
    }
    return count;
}
