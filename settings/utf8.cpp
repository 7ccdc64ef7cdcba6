#include "settings/strings.h"

#include <cstdint>
#include <cstring>

namespace {

const char32_t kReplacement = 0xFFFD;

// Decodes one character at p and advances p. An ill-formed sequence yields one U+FFFD
// for its longest well-formed beginning (at least one byte), as the Unicode standard
// recommends; the text's NUL is never consumed.
char32_t DecodeOne(const unsigned char*& p)
{
    const unsigned char lead = *p++;
    if (lead < 0x80) {
        return lead;
    }
    int trailing = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        value = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return kReplacement;
    }
    for (int i = 0; i < trailing; ++i) {
        const unsigned char next = *p;
        if (next < low || next > high) {
            return kReplacement;
        }
        value = (value << 6) | (next & 0x3F);
        ++p;
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

void AppendUtf16(std::wstring& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<wchar_t>(c));
        return;
    }
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
}

// Reads one character of UTF-16 text and advances p. An unpaired surrogate yields
// U+FFFD. A unit above U+FFFF can only come from a native 32-bit wchar_t and is taken as
// the character it names.
char32_t ReadUtf16(const wchar_t*& p)
{
    const std::uint32_t unit = static_cast<std::uint32_t>(*p++);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        const std::uint32_t next = static_cast<std::uint32_t>(*p);
        if (next >= 0xDC00 && next <= 0xDFFF) {
            ++p;
            return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        }
        return kReplacement;
    }
    if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit > 0x10FFFF) {
        return kReplacement;
    }
    return unit;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

bool Utf8ToWide(const char* text, std::wstring& out)
{
    out.clear();
    if (!text) {
        return true;
    }
    // Every byte gives at most one UTF-16 unit.
    out.reserve(std::strlen(text));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        AppendUtf16(out, DecodeOne(p));
    }
    return true;
}

bool WideToUtf8(const wchar_t* text, std::string& out)
{
    out.clear();
    if (!text) {
        return true;
    }
    const wchar_t* p = text;
    while (*p) {
        AppendUtf8(out, ReadUtf16(p));
    }
    return true;
}

VStringA Utf8FromWide(const wchar_t* text)
{
    VStringA out;
    WideToUtf8(text, out);
    return out;
}

VString WideFromUtf8(const char* text)
{
    VString out;
    Utf8ToWide(text, out);
    return out;
}
