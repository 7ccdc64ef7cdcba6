#include "settings/decimal.h"

#include "settings/strings.h"

#include <clocale>
#include <cstdlib>
#include <cwchar>

int32_t ReadDecimal(const char* text)
{
    if (!text) {
        return 0;
    }
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Accumulated as a negative number, which reaches INT32_MIN.
    const int64_t limit = negative ? INT32_MIN : -static_cast<int64_t>(INT32_MAX);
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 - (*text - '0');
        if (value < limit) {
            value = limit;
        }
    }
    return static_cast<int32_t>(negative ? value : -value);
}

namespace {

// The decimal point of the process's numeric locale.
std::string LocalPoint()
{
    const char* point = std::localeconv()->decimal_point;
    return point && *point ? point : ".";
}

std::wstring Widened(const std::string& point)
{
    wchar_t wide[8] = {};
    const std::size_t length = std::mbstowcs(wide, point.c_str(), 7);
    return length == static_cast<std::size_t>(-1) || length == 0 ? L"." : std::wstring(wide, length);
}

// text as the current locale's strtod must see it to read what the "C" locale reads: the
// number ends where the local decimal point stands, and a full stop becomes that point.
template <typename Char>
std::basic_string<Char> InLocalForm(const Char* text, const std::basic_string<Char>& point)
{
    std::basic_string<Char> local;
    for (; *text && *text != point[0]; ++text) {
        if (*text == Char('.')) {
            local += point;
        } else {
            local += *text;
        }
    }
    return local;
}

} // namespace

double ReadNumber(const char* text)
{
    if (!text) {
        return 0.0;
    }
    const std::string point = LocalPoint();
    return std::strtod(point == "." ? text : InLocalForm(text, point).c_str(), nullptr);
}

double ReadNumber(const wchar_t* text)
{
    if (!text) {
        return 0.0;
    }
    const std::wstring point = Widened(LocalPoint());
    return std::wcstod(point == L"." ? text : InLocalForm(text, point).c_str(), nullptr);
}

std::wstring FixedText(double value)
{
    VString text;
    text.FormatValue(L"%f", value);
    const std::wstring point = Widened(LocalPoint());
    const std::wstring::size_type at = point == L"." ? std::wstring::npos : text.find(point);
    if (at != std::wstring::npos) {
        text.replace(at, point.size(), L".");
    }
    return text;
}
