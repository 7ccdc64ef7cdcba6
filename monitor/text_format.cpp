/*
 * Wraps the Windows counted formatting call for wide text.
 */
#include "monitor/text_format.h"

#include <windows.h>

#include <shlwapi.h>

#include <cstdarg>

void FormatText(wchar_t* buffer, int capacity, const wchar_t* format, ...)
{
    if (capacity <= 0) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    wvnsprintfW(buffer, capacity, format, arguments);
    va_end(arguments);
    // Writes the terminator itself, so a cut result still ends in 0.
    buffer[capacity - 1] = L'\0';
}
