#ifndef SETTINGS_TOKENIZER_H
#define SETTINGS_TOKENIZER_H

#include "settings/strings.h"

// Cuts a text into tokens at a delimiter. Without collapse every delimiter counts, so
// empty entries come out as empty tokens. The delimiter must not be empty.
class StringTokenizer
{
public:
    // With collapse, runs of the delimiter become one and a delimiter at the beginning and
    // at the end is dropped.
    StringTokenizer(const VString& text, const VString& delimiter, bool collapse);

    // The text up to the next delimiter ("" once the text is used up); the token and its
    // delimiter leave the text.
    VString NextToken();

private:
    VString m_text;
    VString m_delimiter;
};

#endif
