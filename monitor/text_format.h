#ifndef MONITOR_TEXT_FORMAT_H
#define MONITOR_TEXT_FORMAT_H

// Formats the arguments into buffer, cut to its capacity in characters and always
// terminated. %s takes a wide text and %d an int, as the Windows formatting functions read
// them (the string tables' formats are written for those).
void FormatText(wchar_t* buffer, int capacity, const wchar_t* format, ...);

#endif
