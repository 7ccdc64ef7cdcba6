#ifndef SETTINGS_PLACEHOLDERS_H
#define SETTINGS_PLACEHOLDERS_H

#include <windows.h>

// The built-in rewriting of product placeholders in user-interface texts. Texts are
// rewritten in place; capacity is the caller's buffer size in characters (terminator
// included). A result never exceeds that buffer nor 1023 characters: longer results are
// cut.

// Replaces every occurrence of word (case-sensitive, not empty) by value; the value is
// never searched again. 1 when the word occurred, else 0 and the text is untouched.
int ReplaceAll(wchar_t* text, int capacity, const wchar_t* word, const wchar_t* value);

// "APP_NAME", "PRODUCT_NAME" and the client product word become the client product name,
// "PN_SERVER" the server product name, all from the built-in table.
wchar_t* SubstitutePlaceholders(wchar_t* text, int capacity);
// The same on a text in the ANSI code page; a text that does not convert stays as it is.
char* SubstitutePlaceholdersA(char* text, int capacity);

// Substitutes in the window's own text and in the texts of its static and button children.
BOOL SubstituteWindowTexts(HWND window);
BOOL CALLBACK SubstituteChildText(HWND child, LPARAM);

#endif
