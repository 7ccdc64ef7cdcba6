#include "settings/strings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The system's converter is the yardstick: ours must give what MultiByteToWideChar and
// WideCharToMultiByte give without flags. Overlong forms, encoded surrogates and values
// above U+10FFFF are left out: there we give one U+FFFD per byte as the Unicode standard
// recommends, while Wine swallows the first continuation byte with the lead byte.
std::wstring PlatformWide(const char* text)
{
    const int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (count <= 0) {
        return L"";
    }
    std::vector<wchar_t> buffer(count);
    MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer.data(), count);
    return std::wstring(buffer.data(), count - 1);
}

std::string PlatformUtf8(const wchar_t* text)
{
    const int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 0) {
        return "";
    }
    std::vector<char> buffer(count);
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer.data(), count, nullptr, nullptr);
    return std::string(buffer.data(), count - 1);
}

TEST(Utf8PlatformTest, DecodingAgreesWithWindows)
{
    const char* texts[] = {
        "Gr\xC3\xBC\xC3\x9F"
        "e",
        "\xF0\x9F\x98\x80",
        "\xF4\x8F\xBF\xBF",
        "\x80",
        "a\xC3",
        "\xC3(",
        "\xE2\x82x",
        "\xF0\x9F\x98!",

        "\xED\x9F\xBF",
        "\xEF\xBF\xBF",

        "\xF5\x80",
        "\xFE\xFF",
        "\xE1\x80\xE1\x80\x80",
        "\xF1\x80\x80\xC3\xA4",
    };
    for (const char* text : texts) {
        std::wstring ours;
        Utf8ToWide(text, ours);
        EXPECT_EQ(ours, PlatformWide(text)) << testing::PrintToString(std::string(text));
    }
}

TEST(Utf8PlatformTest, EncodingAgreesWithWindows)
{
    const std::wstring texts[] = {
        L"Gr\u00FC\u00DFe",
        L"\u20AC\uFFFF",
        std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)},
        std::wstring{wchar_t(0xD800), L'a'},
        std::wstring{wchar_t(0xDC00)},
        std::wstring{L'a', wchar_t(0xDBFF)},
        std::wstring{wchar_t(0xDC00), wchar_t(0xD800)},
    };
    for (const std::wstring& text : texts) {
        std::string ours;
        WideToUtf8(text.c_str(), ours);
        EXPECT_EQ(ours, PlatformUtf8(text.c_str())) << testing::PrintToString(text);
    }
}

} // namespace
