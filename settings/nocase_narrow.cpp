/*
 * Narrow case-insensitive comparison that lowers only A to Z and compares bytes as signed char, so
 * bytes above 0x7F sort below ASCII.
 */
#include "settings/strings.h"

namespace {

// The classic locale lowers only A to Z.
signed char LowerByte(char c)
{
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
    }
    return static_cast<signed char>(c);
}

} // namespace

int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const signed char la = LowerByte(*a);
        const signed char lb = LowerByte(*b);
        if (la == 0 || la != lb) {
            return la - lb;
        }
    }
}

int VStringA::CompareNoCase(const char* other) const
{
    return ::CompareNoCase(c_str(), other);
}
