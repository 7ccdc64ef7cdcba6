// The text conversions against references written from their definitions: UTF-8 decoding
// by the Unicode standard's table of well-formed byte sequences (one U+FFFD for each
// maximal subpart of an ill-formed sequence), UTF-16 encoding with U+FFFD for an unpaired
// surrogate, the one-byte conversions, Left and Right, and the tokenizer. Valid text must
// survive both ways byte for byte.
//
// Input: one byte for the tokenizer (delimiter length and collapse), four bytes of a
// signed count for Left and Right, then the text. The text is read as UTF-8 and, two bytes
// a unit, as UTF-16.

#include "settings/strings.h"
#include "settings/tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// One row of the table of well-formed UTF-8 byte sequences: the range of each byte.
struct Utf8Row
{
    int length;
    unsigned char low[4];
    unsigned char high[4];
};

const Utf8Row kWellFormed[] = {
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

const uint32_t kReplacement = 0xFFFD;

// The code points of a UTF-8 text; valid is cleared when any sequence is ill-formed.
std::vector<uint32_t> ReferenceDecode(const std::string& text, bool& valid)
{
    std::vector<uint32_t> points;
    valid = true;
    size_t i = 0;
    while (i < text.size()) {
        // The longest beginning of a well-formed sequence that the bytes at i match.
        int matched = 0;
        const Utf8Row* whole = nullptr;
        for (const Utf8Row& row : kWellFormed) {
            int k = 0;
            while (k < row.length && i + k < text.size()) {
                const unsigned char b = static_cast<unsigned char>(text[i + k]);
                if (b < row.low[k] || b > row.high[k]) {
                    break;
                }
                ++k;
            }
            if (k == row.length) {
                whole = &row;
            }
            if (k > matched) {
                matched = k;
            }
        }
        if (!whole) {
            valid = false;
            points.push_back(kReplacement);
            i += matched > 0 ? matched : 1;
            continue;
        }
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        uint32_t point = lead & leadBits[whole->length];
        for (int k = 1; k < whole->length; ++k) {
            point = point * 64 + (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += whole->length;
    }
    return points;
}

std::wstring ToUtf16(const std::vector<uint32_t>& points)
{
    std::wstring units;
    for (uint32_t point : points) {
        if (point >= 0x10000) {
            units.push_back(static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10)));
            units.push_back(static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<wchar_t>(point));
        }
    }
    return units;
}

bool IsHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 to UTF-8; valid is cleared when a surrogate is unpaired.
std::string ReferenceEncode(const std::wstring& units, bool& valid)
{
    std::string out;
    valid = true;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t point = static_cast<uint32_t>(units[i]);
        if (IsHighSurrogate(point) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<uint32_t>(units[++i]) - 0xDC00);
        } else if (IsHighSurrogate(point) || IsLowSurrogate(point)) {
            valid = false;
            point = kReplacement;
        }
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 + (point >> 6));
            out += static_cast<char>(0x80 + (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 + (point >> 12));
            out += static_cast<char>(0x80 + ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 + (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 + (point >> 18));
            out += static_cast<char>(0x80 + ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 + ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 + (point & 0x3F));
        }
    }
    return out;
}

void CheckUtf8(const std::string& text)
{
    bool valid;
    const std::wstring expected = ToUtf16(ReferenceDecode(text, valid));
    std::wstring wide;
    Check(Utf8ToWide(text.c_str(), wide) && wide == expected);

    bool wellFormed;
    const std::string back = ReferenceEncode(wide, wellFormed);
    Check(wellFormed);
    std::string narrow;
    Check(WideToUtf8(wide.c_str(), narrow) && narrow == back);
    if (valid) {
        Check(narrow == text);
    }
}

// Units of any value, lone surrogates among them.
void CheckUtf16(const std::wstring& units)
{
    bool valid;
    const std::string expected = ReferenceEncode(units, valid);
    std::string narrow;
    Check(WideToUtf8(units.c_str(), narrow) && narrow == expected);
    Check(Utf8FromWide(units.c_str()) == expected);
    if (valid) {
        std::wstring again;
        Utf8ToWide(narrow.c_str(), again);
        Check(again == units);
    }
}

void CheckOneByte(const std::string& text, const std::wstring& units)
{
    std::wstring wide;
    AnsiToWide(wide, text.c_str());
    Check(wide.size() == text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        Check(static_cast<uint32_t>(wide[i]) == static_cast<unsigned char>(text[i]));
    }
    VString assigned;
    assigned = text.c_str();
    Check(assigned == wide);

    std::string narrow;
    WideToAnsi(narrow, units.c_str());
    Check(narrow.size() == units.size());
    bool stopped = false;
    for (size_t i = 0; i < units.size(); ++i) {
        stopped = stopped || static_cast<uint32_t>(units[i]) > 0xFF;
        Check(static_cast<unsigned char>(narrow[i]) == (stopped ? 0 : static_cast<uint32_t>(units[i])));
    }
    VStringA assignedA;
    assignedA = units.c_str();
    Check(assignedA == narrow);
}

void CheckLeftRight(const VString& text, int32_t n)
{
    const size_t count = n <= 0                                 ? 0
                         : static_cast<size_t>(n) > text.size() ? text.size()
                                                                : static_cast<size_t>(n);
    Check(text.Left(n) == text.substr(0, count));
    Check(text.Right(n) == text.substr(text.size() - count));
}

bool DelimiterAt(const std::wstring& text, size_t at, const std::wstring& delimiter)
{
    return at + delimiter.size() <= text.size() && text.compare(at, delimiter.size(), delimiter) == 0;
}

// The tokens in the order NextToken hands them out: the pieces between the delimiters
// found from the left, the last piece only when it is not empty.
std::vector<std::wstring> ReferenceTokens(std::wstring text, const std::wstring& delimiter, bool collapse)
{
    if (collapse) {
        // Runs of the delimiter become one; then one delimiter goes from the beginning
        // and the last one from the end, where it ends the text.
        for (size_t at = 0; at < text.size();) {
            if (!DelimiterAt(text, at, delimiter)) {
                ++at;
                continue;
            }
            at += delimiter.size();
            while (DelimiterAt(text, at, delimiter)) {
                text.erase(at, delimiter.size());
            }
        }
        if (DelimiterAt(text, 0, delimiter)) {
            text.erase(0, delimiter.size());
        }
        for (size_t at = text.size(); at-- > 0;) {
            if (DelimiterAt(text, at, delimiter)) {
                if (at + delimiter.size() == text.size()) {
                    text.erase(at);
                }
                break;
            }
        }
    }
    std::vector<std::wstring> tokens;
    size_t start = 0;
    for (size_t at = 0; at < text.size();) {
        if (DelimiterAt(text, at, delimiter)) {
            tokens.push_back(text.substr(start, at - start));
            at += delimiter.size();
            start = at;
        } else {
            ++at;
        }
    }
    if (start < text.size()) {
        tokens.push_back(text.substr(start));
    }
    return tokens;
}

void CheckTokenizer(const std::wstring& text, unsigned char choice)
{
    const size_t delimiterLength = 1 + choice % 3;
    const bool collapse = (choice & 0x80) != 0;
    // Delimiters from the text itself, so that they occur in it.
    const std::wstring delimiter =
        text.size() >= delimiterLength ? text.substr(text.size() / 2, delimiterLength) : L";";
    const std::vector<std::wstring> expected = ReferenceTokens(text, delimiter, collapse);
    StringTokenizer tokenizer(text, delimiter, collapse);
    for (const std::wstring& token : expected) {
        Check(tokenizer.NextToken() == token);
    }
    Check(tokenizer.NextToken().empty() && tokenizer.NextToken().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) {
        return 0;
    }
    const unsigned char choice = data[0];
    int32_t count;
    std::memcpy(&count, data + 1, sizeof(count));
    const std::string bytes(reinterpret_cast<const char*>(data) + 5, size - 5);

    // The conversions read C strings: the text ends at its first NUL.
    const std::string text(bytes.c_str());
    std::wstring units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const wchar_t unit = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }

    CheckUtf8(text);
    CheckUtf16(units);
    CheckOneByte(text, units);
    CheckLeftRight(units, count);
    CheckTokenizer(units, choice);
    return 0;
}
