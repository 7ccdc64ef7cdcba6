// Formatters and the narrow comparison: the growing buffer's steps, the cut at 43008
// units, one-value formatting and the comparison's signs.
#include "settings/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

namespace {

// A text of length units: "<", spaces, "5>" with the marker at its end, so a cut text shows
// which end it kept.
template <typename String> String Expected(int length)
{
    String text(static_cast<std::size_t>(length), ' ');
    text.front() = '<';
    text[text.size() - 2] = '5';
    text.back() = '>';
    return text.substr(0, 43008);
}

struct StepCase
{
    const char* name;
    int length;
};

void PrintTo(const StepCase& c, std::ostream* out)
{
    *out << c.name;
}

class FormatStepTest : public testing::TestWithParam<StepCase>
{
};

TEST_P(FormatStepTest, WideTextComesOutWholeOrCutToItsFirst43008Units)
{
    VString text = L"old content";
    text.Format(L"<%*d>", GetParam().length - 2, 5);
    EXPECT_EQ(text, Expected<std::wstring>(GetParam().length));
}

TEST_P(FormatStepTest, NarrowTextComesOutWholeOrCutToItsFirst43008Bytes)
{
    VStringA text = "old content";
    text.Format("<%*d>", GetParam().length - 2, 5);
    EXPECT_EQ(text, Expected<std::string>(GetParam().length));
}

// 2049 units fit the first try only without their terminator; 43008 is the longest whole
// text of the sixth try.
INSTANTIATE_TEST_SUITE_P(Steps, FormatStepTest,
                         testing::Values(StepCase{"Short", 3}, StepCase{"FillsFirstTry", 2048},
                                         StepCase{"NeedsSecondTry", 2049}, StepCase{"InSecondTry", 3000},
                                         StepCase{"FillsSixthTry", 43008}, StepCase{"JustTooLong", 43009},
                                         StepCase{"Cut", 50000}),
                         [](const testing::TestParamInfo<StepCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FormatTest, EmptyResultReplacesTheContent)
{
    VString wide = L"old";
    wide.Format(L"");
    EXPECT_EQ(wide, L"");
    VStringA narrow = "old";
    narrow.Format("%s", "");
    EXPECT_EQ(narrow, "");
}

TEST(FormatValueTest, FormatsOneValueOfEachKind)
{
    VString text;
    const unsigned char byte = 200;
    text.FormatValue(L"%d", byte);
    EXPECT_EQ(text, L"200");
    const int negative = -5;
    text.FormatValue(L"%d", negative);
    EXPECT_EQ(text, L"-5");
    const double number = 2.5;
    text.FormatValue(L"%f", number);
    EXPECT_EQ(text, L"2.500000");
    const long long smallest = LLONG_MIN;
    text.FormatValue(L"%lld", smallest);
    EXPECT_EQ(text, L"-9223372036854775808");
    const long long largest = LLONG_MAX;
    text.FormatValue(L"%lld", largest);
    EXPECT_EQ(text, L"9223372036854775807");

    VStringA narrow;
    const int entry = -42;
    narrow.FormatValue("%i", entry);
    EXPECT_EQ(narrow, "-42");
}

struct CompareCase
{
    const char* name;
    const char* a;
    const char* b;
    int sign;
};

void PrintTo(const CompareCase& c, std::ostream* out)
{
    *out << c.name;
}

class NarrowCompareNoCaseTest : public testing::TestWithParam<CompareCase>
{
};

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST_P(NarrowCompareNoCaseTest, GivesTheSignOfTheFirstDifference)
{
    EXPECT_EQ(Sign(CompareNoCase(GetParam().a, GetParam().b)), GetParam().sign);
    EXPECT_EQ(Sign(VStringA(GetParam().a).CompareNoCase(GetParam().b)), GetParam().sign);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NarrowCompareNoCaseTest,
    testing::Values(CompareCase{"EqualButCase", "ABC", "abc", 0}, CompareCase{"Empty", "", "", 0},
                    CompareCase{"ShorterFirst", "ab", "abc", -1}, CompareCase{"LongerFirst", "abc", "ab", 1},
                    CompareCase{"LetterBelow", "Abc", "abd", -1},
                    // Bytes from 128 up are negative, so they sort below every ASCII letter.
                    CompareCase{"HighByteBelowLetter", "\xC3", "a", -1},
                    CompareCase{"LetterAboveHighByte", "a", "\xC3", 1},
                    // Only A to Z are lowered: Latin-1 capitals stay as they are.
                    CompareCase{"LatinCapitalNotLowered", "\xC4", "\xE4", -1},
                    CompareCase{"BracketsAfterCapitals", "[", "Z", -1}),
    [](const testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

TEST(NarrowCompareNoCaseTest, ResultIsTheDifferenceOfTheLoweredBytes)
{
    EXPECT_EQ(CompareNoCase("ab", "abc"), -'c');
    EXPECT_EQ(CompareNoCase("\xC3", "A"), -61 - 'a');
}

} // namespace
