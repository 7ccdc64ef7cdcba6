#ifndef SETTINGS_STRINGS_H
#define SETTINGS_STRINGS_H

#include <cstdarg>
#include <string>

// Text inside the system is wide: UTF-16 code units in wchar_t. Narrow texts are either
// UTF-8 (XML payloads, the "$" form of encrypted values) or one byte per character, the
// byte being the Latin-1 code point. None of the conversions depends on the C runtime's
// locale; Format and FormatValue follow it as printf does (settings/decimal.h writes and
// reads numbers with a fraction without it).

// The settings library's wide string: the standard string with a few helpers and no data
// of its own.
class VString : public std::wstring
{
public:
    VString() = default;
    VString(const wchar_t* text) : std::wstring(text) {}
    VString(const wchar_t* text, size_type count) : std::wstring(text, count) {}
    VString(const std::wstring& text) : std::wstring(text) {}
    VString(std::wstring&& text) : std::wstring(std::move(text)) {}

    VString& operator=(const wchar_t* text)
    {
        assign(text);
        return *this;
    }
    VString& operator=(const std::wstring& text)
    {
        assign(text);
        return *this;
    }
    // One byte per character (AnsiToWide).
    VString& operator=(const char* text);

    // printf-style formatting with the C library's rules into a buffer that grows in steps;
    // a text longer than 43008 characters is cut to its first 43008 without notice.
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    // Format with one value. The 64-bit form takes the C library's own directive for a
    // 64-bit decimal ("%lld"); the others take "%d" or "%f".
    void FormatValue(const wchar_t* format, const unsigned char& value);
    void FormatValue(const wchar_t* format, const double& value);
    void FormatValue(const wchar_t* format, const long long& value);
    void FormatValue(const wchar_t* format, const int& value);

    // The first / last n characters; n is clipped to [0, size()].
    VString Left(int n) const;
    VString Right(int n) const;

    // The operations below lower characters by CompareNoCase's rule: A-Z become a-z, the
    // rest of U+0000-U+00FF stays, higher characters follow Windows' lower-case mapping.
    // They are part of the Windows build only.
    void ToLower();
    // Replaces matches of find (compared without case) by replacement (null deletes them)
    // and returns how many were replaced. Inserted text is never searched again.
    int ReplaceNoCase(const wchar_t* find, const wchar_t* replacement, bool all);
};

// The settings library's narrow string.
class VStringA : public std::string
{
public:
    VStringA() = default;
    VStringA(const char* text) : std::string(text) {}
    VStringA(const char* text, size_type count) : std::string(text, count) {}
    VStringA(const std::string& text) : std::string(text) {}
    VStringA(std::string&& text) : std::string(std::move(text)) {}

    VStringA& operator=(const char* text)
    {
        assign(text);
        return *this;
    }
    VStringA& operator=(const std::string& text)
    {
        assign(text);
        return *this;
    }
    // One byte per character (WideToAnsi).
    VStringA& operator=(const wchar_t* text);

    // As VString's, in bytes.
    void Format(const char* format, ...);
    void FormatV(const char* format, va_list args);
    void FormatValue(const char* format, const int& value);

    // CompareNoCase(c_str(), other).
    int CompareNoCase(const char* other) const;
};

// UTF-8 to wide. A null text gives "". Malformed sequences become U+FFFD, so the
// conversion itself never fails; the result is always true.
bool Utf8ToWide(const char* text, std::wstring& out);
VString WideFromUtf8(const char* text);
// Wide to UTF-8. A null text gives ""; an unpaired surrogate becomes U+FFFD. Always true.
bool WideToUtf8(const wchar_t* text, std::string& out);
VStringA Utf8FromWide(const wchar_t* text);

// Each byte becomes the character of the same value; the output has as many characters
// as the text has bytes. A null text gives "".
void AnsiToWide(std::wstring& out, const char* text);
// Each character up to U+00FF becomes the byte of the same value. The conversion stops at
// the first character above U+00FF: that position and all later ones hold NUL bytes, so
// the output keeps the text's length but reads as a C string cut before that character.
void WideToAnsi(std::string& out, const wchar_t* text);

// Compares two NUL-terminated wide texts without regard to case: the difference of the
// first pair of lowered characters that differ (0 when equal). Windows build only.
int CompareNoCase(const wchar_t* a, const wchar_t* b);
// The narrow form: only the ASCII letters are lowered, and the difference is taken between
// the bytes as signed 8-bit numbers, so bytes from 128 up compare below the ASCII range.
int CompareNoCase(const char* a, const char* b);

#endif
