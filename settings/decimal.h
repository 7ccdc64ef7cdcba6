#ifndef SETTINGS_DECIMAL_H
#define SETTINGS_DECIMAL_H

#include <cstdint>
#include <string>

// A decimal text as strtol with base 10 reads it: optional white space and sign, then the
// digits up to the first other character; no digits (or a null text) give 0, values beyond
// the 32-bit signed range give the nearest limit. The same on every platform, whatever
// size long has there.
int32_t ReadDecimal(const char* text);

// Numbers with a fraction in settings files have a full stop as decimal point, whatever
// locale a program that uses the settings library has set (printf and strtod follow it).

// A number as strtod (wcstod) reads it in the "C" locale; no number (or a null text) gives 0.
double ReadNumber(const char* text);
double ReadNumber(const wchar_t* text);
// The text "%f" gives in the "C" locale: fixed notation, six decimals.
std::wstring FixedText(double value);

#endif
