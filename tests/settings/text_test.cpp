/*
 * Tests the text conversions and StringTokenizer through gtest tables, each row named by its name
 * field. The converter tests start the output at "old", so each passing row shows that a call
 * replaces the whole output rather than appending to it. Malformed UTF-8 and lone surrogates are
 * expected to turn into U+FFFD while the call still reports success. Narrow text used with
 * AnsiToWide, WideToAnsi and the VString types maps one byte to one code point.
 */
#include "settings/strings.h"
#include "settings/tokenizer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Wide text from UTF-16 units, so that the expectations hold where wchar_t is 32 bits.
std::wstring Units(std::initializer_list<unsigned> units)
{
    std::wstring text;
    for (unsigned unit : units) {
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

// The name becomes the gtest parameter name through the lambda at the end of the table, so each
// name must be unique and usable as a test name.
struct Utf8Case
{
    const char* name;
    const char* utf8;
    std::wstring wide;
};

class Utf8ToWideTest : public testing::TestWithParam<Utf8Case>
{
};

TEST_P(Utf8ToWideTest, Converts)
{
    std::wstring out = L"old";
    // Success is expected for every row, the malformed ones included, so bad input shows only as
    // U+FFFD in the output.
    EXPECT_TRUE(Utf8ToWide(GetParam().utf8, out));
    EXPECT_EQ(out, GetParam().wide);
}

// A sequence cut short by the end or by a non-continuation byte gives one U+FFFD, and the next
// byte is read again: E2 82 'x' gives FFFD 'x'. Overlong, surrogate and above-U+10FFFF forms give
// one U+FFFD per byte: ED A0 80 gives three. A four-byte sequence becomes a UTF-16 pair: F0 9F 98
// 80 gives D83D DE00.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToWideTest,
    testing::Values(Utf8Case{"Null", nullptr, L""}, Utf8Case{"Empty", "", L""},
                    Utf8Case{"Ascii", "Server", L"Server"},
                    Utf8Case{"TwoByte",
                             "Gr\xC3\xBC\xC3\x9F"
                             "e",
                             Units({'G', 'r', 0xFC, 0xDF, 'e'})},
                    Utf8Case{"ThreeByte", "\xE2\x82\xAC", Units({0x20AC})},
                    Utf8Case{"FourByteIsPair", "\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
                    Utf8Case{"Highest", "\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
                    Utf8Case{"LoneContinuation", "\x80", Units({0xFFFD})},
                    Utf8Case{"TruncatedAtEnd", "a\xC3", Units({'a', 0xFFFD})},
                    Utf8Case{"BadContinuation", "\xC3(", Units({0xFFFD, '('})},
                    Utf8Case{"CutThreeByte", "\xE2\x82x", Units({0xFFFD, 'x'})},
                    Utf8Case{"CutFourByte", "\xF0\x9F\x98!", Units({0xFFFD, '!'})},
                    Utf8Case{"Overlong2", "\xC0\xAF", Units({0xFFFD, 0xFFFD})},
                    Utf8Case{"Overlong3", "\xE0\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},
                    Utf8Case{"Surrogate", "\xED\xA0\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},
                    Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
                    Utf8Case{"InvalidLead", "\xFFz", Units({0xFFFD, 'z'})}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

struct WideCase
{
    const char* name;
    std::wstring wide;
    std::string utf8;
};

class WideToUtf8Test : public testing::TestWithParam<WideCase>
{
};

TEST_P(WideToUtf8Test, Converts)
{
    std::string out = "old";
    EXPECT_TRUE(WideToUtf8(GetParam().wide.c_str(), out));
    EXPECT_EQ(out, GetParam().utf8);
    // Each row also checks that Utf8FromWide returns the same bytes as WideToUtf8.
    EXPECT_EQ(Utf8FromWide(GetParam().wide.c_str()), GetParam().utf8);
}

// A lone high or low surrogate, or a high one at the end, becomes EF BF BD and its neighbours pass
// through unchanged. 0xFFFF is not a surrogate, so it is encoded as an ordinary three-byte
// character.
INSTANTIATE_TEST_SUITE_P(
    Table, WideToUtf8Test,
    testing::Values(WideCase{"Empty", L"", ""},
                    WideCase{"TwoByte", Units({'G', 'r', 0xFC, 0xDF, 'e'}),
                             "Gr\xC3\xBC\xC3\x9F"
                             "e"},
                    WideCase{"ThreeByte", Units({0x20AC, 0xFFFF}), "\xE2\x82\xAC\xEF\xBF\xBF"},
                    WideCase{"Pair", Units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
                    WideCase{"LoneHigh", Units({0xD800, 'a'}),
                             "\xEF\xBF\xBD"
                             "a"},
                    WideCase{"LoneLow", Units({0xDC00}), "\xEF\xBF\xBD"},
                    WideCase{"HighAtEnd", Units({'a', 0xDBFF}), "a\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

TEST(Utf8Test, NullWideTextGivesEmpty)
{
    std::string out = "old";
    // A null pointer counts as empty text and still succeeds.
    EXPECT_TRUE(WideToUtf8(nullptr, out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(Utf8FromWide(nullptr), "");
}

TEST(AnsiTest, EveryHighByteBecomesItsOwnCodePoint)
{
    std::string bytes;
    // Bytes 0x80 to 0xFF at index i are expected to widen to code point 0x80 + i and to narrow
    // back to the same bytes.
    for (int b = 0x80; b <= 0xFF; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    std::wstring wide;
    AnsiToWide(wide, bytes.c_str());
    ASSERT_EQ(wide.size(), bytes.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned>(wide[i]), 0x80 + i);
    }

    std::string back = "old";
    WideToAnsi(back, wide.c_str());
    EXPECT_EQ(back, bytes);
}

TEST(AnsiTest, NarrowToWide)
{
    std::wstring out = L"old";
    AnsiToWide(out, "\x47\xE4");
    EXPECT_EQ(out, Units({0x47, 0xE4}));
    // A null pointer clears the output, as an empty string does after "x".
    AnsiToWide(out, nullptr);
    EXPECT_EQ(out, L"");
    AnsiToWide(out, "x");
    AnsiToWide(out, "");
    EXPECT_EQ(out, L"");

    VString assigned;
    // Assigning narrow text to a VString widens it byte by byte, so C4 becomes U+00C4.
    assigned = "\xC4pfel";
    EXPECT_EQ(assigned, Units({0xC4, 'p', 'f', 'e', 'l'}));
}

TEST(AnsiTest, NarrowingStopsAboveLatin1)
{
    const std::wstring text = Units({0x61, 0x416, 0x62});
    std::string out = "old";
    WideToAnsi(out, text.c_str());
    // 0x416 is above 0xFF, so it becomes a NUL byte, and the 'b' after it becomes NUL too. The
    // length stays 3, but a C-string view stops at "a".
    EXPECT_EQ(out, std::string("a\0\0", 3));
    EXPECT_EQ(std::string(out.c_str()), "a");

    const std::wstring latin1 = Units({0xFF, 0x100});
    WideToAnsi(out, latin1.c_str());
    // 0xFF is the highest value that still narrows; 0x100 is the first that becomes NUL.
    EXPECT_EQ(out, std::string("\xFF\0", 2));

    WideToAnsi(out, nullptr);
    EXPECT_EQ(out, "");

    VStringA assigned;
    // Assigning a wide pointer to a VStringA narrows it the same way as WideToAnsi.
    assigned = text.c_str();
    EXPECT_EQ(assigned, std::string("a\0\0", 3));
}

TEST(ClipTest, LeftAndRightClipTheirCount)
{
    const VString text = L"abc";
    // A negative count acts like zero, and a count past the length gives the whole text.
    const struct
    {
        int n;
        const wchar_t* left;
        const wchar_t* right;
    } cases[] = {
        {-1, L"", L""}, {0, L"", L""}, {2, L"ab", L"bc"}, {3, L"abc", L"abc"}, {100, L"abc", L"abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text.Left(c.n), c.left) << c.n;
        EXPECT_EQ(text.Right(c.n), c.right) << c.n;
    }
    // Left and Right leave the source text unchanged.
    EXPECT_EQ(text, L"abc");
    EXPECT_EQ(VString().Right(5), L"");
}

struct TokenCase
{
    const char* name;
    const wchar_t* text;
    const wchar_t* delimiter;
    bool collapse;
    std::vector<std::wstring> tokens;
};

class TokenizerTest : public testing::TestWithParam<TokenCase>
{
};

TEST_P(TokenizerTest, HandsOutTokensThenEmpty)
{
    StringTokenizer tokenizer(GetParam().text, GetParam().delimiter, GetParam().collapse);
    for (const std::wstring& token : GetParam().tokens) {
        EXPECT_EQ(tokenizer.NextToken(), token);
    }
    // Once the tokens run out, NextToken keeps returning empty text, which looks the same as an
    // empty token, so the table fixes how many calls are expected.
    EXPECT_EQ(tokenizer.NextToken(), L"");
    EXPECT_EQ(tokenizer.NextToken(), L"");
}

// Without collapse, each delimiter ends a token, so leading or repeated delimiters give empty
// tokens but a trailing one adds none: ";;a;;b;" gives "", "", "a", "", "b". A multi-character
// delimiter only matches as a whole, and blanks around tokens are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenizerTest,
    testing::Values(TokenCase{"Collapsed", L";;a;;b;", L";", true, {L"a", L"b"}},
                    TokenCase{"EveryDelimiterCounts", L";;a;;b;", L";", false, {L"", L"", L"a", L"", L"b"}},
                    TokenCase{"Single", L"host", L";", false, {L"host"}},
                    TokenCase{"Empty", L"", L";", false, {}},
                    TokenCase{"OnlyDelimitersCollapsed", L";;;", L";", true, {}},
                    TokenCase{"LongRunCollapsed", L"a;;;;b", L";", true, {L"a", L"b"}},
                    TokenCase{"LongDelimiter", L"a--b----c--", L"--", true, {L"a", L"b", L"c"}},
                    TokenCase{"LongDelimiterKept", L"a--b----c", L"--", false, {L"a", L"b", L"", L"c"}},
                    TokenCase{"Blanks", L" a ; b ", L";", false, {L" a ", L" b "}}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

} // namespace
