#include "settings/strings.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cwchar>

namespace {

// Each try adds 2048 times its own number to the size of the one before.
const std::size_t kTrySizes[] = {2049, 6145, 12289, 20481, 30721, 43009};
const std::size_t kLargestTry = 43009;

int PrintBounded(char* buffer, std::size_t size, const char* format, va_list args)
{
    return std::vsnprintf(buffer, size, format, args);
}

int PrintBounded(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args)
{
    return std::vswprintf(buffer, size, format, args);
}

// The bounded print reports a text that does not fit either as -1 or (C99) as the length
// it would have had; both move on to the next size. The buffer lives on the stack, so
// nothing is allocated before the result is assigned.
template <typename Char, typename String> void FormatInSteps(String& out, const Char* format, va_list args)
{
    Char buffer[kLargestTry];
    const std::size_t tries = sizeof(kTrySizes) / sizeof(kTrySizes[0]);
    for (std::size_t i = 0; i < tries; ++i) {
        const std::size_t size = kTrySizes[i];
        if (i + 1 == tries) {
            // A call the library rejects outright may leave the buffer unwritten.
            std::fill(buffer, buffer + size, Char());
        }
        va_list copy;
        va_copy(copy, args);
        const int length = PrintBounded(buffer, size, format, copy);
        va_end(copy);
        if (length >= 0 && static_cast<std::size_t>(length) < size) {
            out.assign(buffer, static_cast<std::size_t>(length));
            return;
        }
    }
    out.assign(buffer, kLargestTry - 1);
}

} // namespace

void VString::FormatV(const wchar_t* format, va_list args)
{
    FormatInSteps(*this, format, args);
}

void VString::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void VString::FormatValue(const wchar_t* format, const unsigned char& value)
{
    Format(format, static_cast<int>(value));
}

void VString::FormatValue(const wchar_t* format, const double& value)
{
    Format(format, value);
}

void VString::FormatValue(const wchar_t* format, const long long& value)
{
    Format(format, value);
}

void VString::FormatValue(const wchar_t* format, const int& value)
{
    Format(format, value);
}

void VStringA::FormatV(const char* format, va_list args)
{
    FormatInSteps(*this, format, args);
}

void VStringA::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void VStringA::FormatValue(const char* format, const int& value)
{
    Format(format, value);
}
