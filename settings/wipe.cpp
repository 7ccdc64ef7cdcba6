/*
 * Zeroes secret text through SecureZeroMemory; the string forms first grow to their full capacity
 * so bytes past the current length are cleared too.
 */
#include "settings/wipe.h"

#include <windows.h>

void WipeText(wchar_t* text, size_t chars)
{
    SecureZeroMemory(text, chars * sizeof(wchar_t));
}

void WipeText(std::wstring& text)
{
    text.resize(text.capacity());
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

void WipeText(std::string& text)
{
    text.resize(text.capacity());
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size());
    text.clear();
}
