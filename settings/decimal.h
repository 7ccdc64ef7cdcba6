#ifndef SETTINGS_DECIMAL_H
#define SETTINGS_DECIMAL_H

#include <cstdint>

// A decimal text as strtol with base 10 reads it: optional white space and sign, then the
// digits up to the first other character; no digits (or a null text) give 0, values beyond
// the 32-bit signed range give the nearest limit. The same on every platform, whatever
// size long has there.
int32_t ReadDecimal(const char* text);

#endif
