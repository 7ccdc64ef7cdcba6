/*
 * Converts between narrow and wide text one unit per character, each byte taking the code point of
 * the same value. A null text gives an empty result.
 */
#include "settings/strings.h"

#include <cstring>
#include <cwchar>

void AnsiToWide(std::wstring& out, const char* text)
{
    out.clear();
    if (!text) {
        return;
    }
    const std::size_t length = std::strlen(text);
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
    }
}

void WideToAnsi(std::string& out, const wchar_t* text)
{
    out.clear();
    if (!text) {
        return;
    }
    const std::size_t length = std::wcslen(text);
    out.assign(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned long unit = static_cast<unsigned long>(text[i]);
        // A unit above 0xFF ends the copy, and the rest of out stays '\0' at the full length of
        // text.
        if (unit > 0xFF) {
            break;
        }
        out[i] = static_cast<char>(unit);
    }
}
