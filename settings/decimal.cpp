#include "settings/decimal.h"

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
