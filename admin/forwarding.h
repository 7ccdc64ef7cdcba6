#ifndef ADMIN_FORWARDING_H
#define ADMIN_FORWARDING_H

#include <cstdint>
#include <list>
#include <string>

// One forwarding entry of a user message.
struct ForwardEntry
{
    // How many entries the reader accepted before this one in the same document.
    int32_t index = 0;
    int32_t controller = 1;
    int32_t mode = 0;
    int32_t spare = 0;
    int32_t delay = 0;
    // At most 49 characters and a terminating NUL.
    wchar_t destination[50] = {};
    std::list<std::wstring> callerIds;
};

class ForwardEntryList : public std::list<ForwardEntry>
{
public:
    // Replaces the list with the "forwardentry" elements of a "forwardentries" document
    // that carry all of "forwardmode", "forwardcontroller", "destination" and "delay".
    void ParseForwardEntriesXml(const std::string& text);
};

#endif
