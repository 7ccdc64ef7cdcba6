/*
 * Checks the wide case-insensitive helpers, ToLower, both forms of CompareNoCase and
 * ReplaceNoCase, against tables of inputs and expected results. The cases pin down two rules:
 * below U+0100 only A to Z are lowered, while characters from U+0100 up are lowered by the
 * platform; and a comparison returns the difference of the first pair of lowered units that
 * differ.
 */
#include "settings/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// B, C and Z are lowered, while the Latin-1 capitals U+00C4, U+00DE and U+00C0 stay as they are.
TEST(ToLowerTest, LowersOnlyAsciiBelowU0100)
{
    VString text = L"\u00C4BC\u00DE\u00C0xyZ";
    text.ToLower();
    EXPECT_EQ(text, L"\u00C4bc\u00DE\u00C0xyz");
}

// U+0100, U+0416 and U+0391 have lower-case forms and come out lowered; U+FFFF has none and stays,
// as does U+0101, which is already lower case.
TEST(ToLowerTest, LowersAboveU00FFThroughWindows)
{
    VString text = L"\u0100\u0416\u0391\uFFFF\u0101";
    text.ToLower();
    EXPECT_EQ(text, L"\u0101\u0436\u03B1\uFFFF\u0101");
}

TEST(CompareNoCaseTest, Table)
{
    const struct
    {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"Software", L"SOFTWARE", 0},
        {L"Soft", L"Software", -1},
        {L"Software", L"Soft", 1},
        {L"", L"", 0},
        {L"a", L"B", -1},
        {L"\u0100x", L"\u0101X", 0}, // lowered above U+00FF
        {L"\u00C4", L"\u00E4", -1},  // U+00C4 is not lowered
        {L"\u00E9", L"a", 1},        // unsigned difference
        {L"[", L"a", -1},            // '[' lies between 'Z' and 'a'
    };
    // Only the sign of each result is checked, because the table gives -1, 0 or 1 while
    // CompareNoCase returns a difference.
    for (const auto& c : cases) {
        const int result = CompareNoCase(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << testing::PrintToString(std::wstring(c.a)) << " " << testing::PrintToString(std::wstring(c.b));
    }
    // The exact value is the difference of the lowered units: 'a' against lowered 'B' gives 'a' -
    // 'b' = -1. U+00C4 is not lowered, so it gives 0xC4 - 0xE4 = -32.
    EXPECT_EQ(CompareNoCase(L"a", L"B"), 'a' - 'b');
    EXPECT_EQ(CompareNoCase(L"\u00C4", L"\u00E4"), 0xC4 - 0xE4);
}

TEST(CompareNoCaseTest, WideAndNarrowDifferInSignOnlyFromByte128Up)
{
    // The narrow form takes the byte 195 as negative, the wide one U+00C3 as positive.
    EXPECT_LT(CompareNoCase("\xC3", "a"), 0);
    EXPECT_GT(CompareNoCase(L"\u00C3", L"a"), 0);
    EXPECT_EQ(CompareNoCase("Software", "SOFTWARE"), 0);
    EXPECT_EQ(CompareNoCase(L"Software", L"SOFTWARE"), 0);
}

TEST(ReplaceNoCaseTest, Table)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* find;
        const wchar_t* replacement;
        bool all;
        const wchar_t* result;
        int count;
    } cases[] = {
        {L"software\\Velloran\\SoftWare", L"SOFTWARE", L"SOFTWARE\\POLICIES", true,
         L"SOFTWARE\\POLICIES\\Velloran\\SOFTWARE\\POLICIES", 2},
        {L"software\\Velloran\\SoftWare", L"SOFTWARE", L"SOFTWARE\\POLICIES", false,
         L"SOFTWARE\\POLICIES\\Velloran\\SoftWare", 1},
        {L"aaa", L"a", L"aa", true, L"aaaaaa", 3},
        {L"aAa", L"A", L"", true, L"", 3},
        {L"xAyA", L"a", nullptr, true, L"xy", 2},
        {L"abc", L"", L"x", true, L"abc", 0},
        {L"abc", nullptr, L"x", true, L"abc", 0},
        {L"abc", L"d", L"x", true, L"abc", 0},
        {L"ABAB", L"ab", L"b", true, L"bb", 2},
        {L"\u0100\u0101", L"\u0101", L"x", true, L"xx", 2},
        {L"\u00C4\u00E4", L"\u00E4", L"x", true, L"\u00C4x", 1},
    };
    // The count is the number of matches replaced. An empty or null find replaces nothing and
    // returns 0, and a null replacement removes each match. The search goes on after the inserted
    // text, so "aaa" with "a" to "aa" gives six units from three matches rather than looping.
    for (const auto& c : cases) {
        VString text = c.text;
        EXPECT_EQ(text.ReplaceNoCase(c.find, c.replacement, c.all), c.count)
            << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(text, c.result);
    }
}

} // namespace
