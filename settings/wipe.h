#ifndef SETTINGS_WIPE_H
#define SETTINGS_WIPE_H

#include <stddef.h>

#include <string>

// Overwrites a secret (a passphrase, a decrypted password) before its memory is given back,
// in a way the compiler may not drop. The string forms clear their whole capacity, which
// may still hold a longer text they held before; the string keeps its capacity and ends up
// empty.
void WipeText(wchar_t* text, size_t chars);
void WipeText(std::wstring& text);
void WipeText(std::string& text);

#endif
