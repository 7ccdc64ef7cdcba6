#ifndef SETTINGS_ENCRYPTED_H
#define SETTINGS_ENCRYPTED_H

#include "settings/strings.h"

// Turns a stored encrypted setting back into its clear text. The stored text is
// hexadecimal, optionally led by "#" (clear text one byte per character) or "$" (clear
// text and passphrase in UTF-8). Gives "" for an empty text and on every failure (wrong
// passphrase, damaged or truncated text, a value not encrypted at all): a caller cannot
// tell a failed decryption from an empty password.
VString DecryptSettingValue(const wchar_t* text, const wchar_t* passphrase);

#endif
