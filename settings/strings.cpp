/*
 * Out-of-line members of VString and VStringA: assignment from the other character width, one byte
 * per character, and Left and Right with their counts clipped.
 */
#include "settings/strings.h"

namespace {

std::wstring::size_type ClipCount(int n, std::wstring::size_type size)
{
    // A count of 0 or less gives 0; one above size gives size, so n = 8 on a 5-character string
    // gives 5.
    if (n <= 0) {
        return 0;
    }
    return static_cast<std::wstring::size_type>(n) < size ? static_cast<std::wstring::size_type>(n) : size;
}

} // namespace

VString& VString::operator=(const char* text)
{
    AnsiToWide(*this, text);
    return *this;
}

VString VString::Left(int n) const
{
    return VString(substr(0, ClipCount(n, size())));
}

VString VString::Right(int n) const
{
    const size_type count = ClipCount(n, size());
    // Starts count characters before the end, so Right(2) of "abcde" gives "de".
    return VString(substr(size() - count, count));
}

VStringA& VStringA::operator=(const wchar_t* text)
{
    WideToAnsi(*this, text);
    return *this;
}
