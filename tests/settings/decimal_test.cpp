// Decimal texts as strtol reads them, held to 32 bits; numbers with a fraction as the "C"
// locale reads and writes them, whatever locale is set.
#include "settings/decimal.h"

#include "settings/strings.h"

#include "tests/support/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Each text must read as strtol in base 10 would and then be clamped to the int32_t range.
// Hexadecimal stops after the 0, and a sign followed by a space reads 0. Overflow in either
// direction gives INT32_MAX or INT32_MIN, and a null pointer gives 0.
TEST(ReadDecimal, ReadsLikeStrtolAndClamps)
{
    const struct
    {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"-3", -3},
        {"+5", 5},
        {" \t\n7", 7},
        {"\v\f\r8", 8},
        {"", 0},
        {"-", 0},
        {"0x1F", 0},
        {"- 4", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(ReadDecimal(c.text), c.value);
    }
}

// NaN never equals itself, so two NaN readings, such as those of "nan", count as the same number.
bool SameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The "C" locale's own readings and texts are the oracle; then a comma locale is set.
TEST(NumberText, ReadAndWrittenAsInTheCLocaleUnderACommaLocale)
{
    // The texts include commas, where the C locale stops reading: "2,5" reads 2 and "3.25,7" reads
    // 3.25. They also cover exponents, overflow to infinity, NaN, infinity and a hexadecimal
    // float, "0x1.8p1", which reads 3.
    const char* const texts[] = {"2.5",   "2,5", " -1.25e2x", "1.",      ".5",     "abc",    "",
                                 "1e400", "nan", "-inf",      "0x1.8p1", "3.25,7", "\t+0.75"};
    const double values[] = {2.5, -0.0000004, 1e20, 123456.789, -2.0000005};
    std::vector<std::wstring> wideTexts;
    std::vector<double> narrow;
    std::vector<double> wide;
    // Both readings are taken before the comma locale is set, so they stand for the C locale's
    // results.
    for (const char* text : texts) {
        wideTexts.emplace_back();
        AnsiToWide(wideTexts.back(), text);
        narrow.push_back(std::strtod(text, nullptr));
        wide.push_back(std::wcstod(wideTexts.back().c_str(), nullptr));
    }
    std::vector<std::wstring> fixed;
    for (double value : values) {
        wchar_t text[512];
        // %f writes six decimals, so 2.5 becomes "2.500000" and -0.0000004 becomes "-0.000000".
        std::swprintf(text, 512, L"%f", value);
        fixed.push_back(text);
    }

    const CommaLocale comma;
    // The test is skipped, not failed, when no locale with a decimal comma can be set.
    if (!comma.Set()) {
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    for (std::size_t i = 0; i < sizeof(texts) / sizeof(texts[0]); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_PRED2(SameNumber, ReadNumber(texts[i]), narrow[i]);
        EXPECT_PRED2(SameNumber, ReadNumber(wideTexts[i].c_str()), wide[i]);
    }
    for (std::size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i) {
        EXPECT_EQ(FixedText(values[i]), fixed[i]);
    }
    // Null pointers of either character width read as 0.
    EXPECT_EQ(ReadNumber(static_cast<const char*>(nullptr)), 0.0);
    EXPECT_EQ(ReadNumber(static_cast<const wchar_t*>(nullptr)), 0.0);
}

} // namespace
