// Decimal texts as strtol reads them, held to 32 bits.
#include "settings/decimal.h"

#include <gtest/gtest.h>

namespace {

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

} // namespace
