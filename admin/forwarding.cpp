/*
 * Reads the forwarding entries of a user message from XML: the document goes through
 * ReadXmlDocument, each complete forwardentry element becomes one ForwardEntry with its numbers,
 * destination and caller list, and the list is replaced, not appended to.
 */
#include "admin/forwarding.h"

#include "admin/xml_input.h"
#include "settings/decimal.h"
#include "settings/strings.h"

#include <tinyxml/tinyxml.h>

namespace {

// The caller numbers of the first "callerids" child, one byte per character.
void ReadCallerIds(const TiXmlElement& item, std::list<std::wstring>& callerIds)
{
    const TiXmlElement* list = item.FirstChildElement("callerids");
    if (!list) {
        return;
    }
    for (const TiXmlElement* caller = list->FirstChildElement("callerid"); caller;
         caller = caller->NextSiblingElement("callerid")) {
        const char* number = caller->Attribute("number");
        // A missing or empty number attribute is skipped, so callerIds holds only non-empty texts.
        if (!number || !*number) {
            continue;
        }
        std::wstring wide;
        AnsiToWide(wide, number);
        callerIds.push_back(wide);
    }
}

} // namespace

void ForwardEntryList::ParseForwardEntriesXml(const std::string& text)
{
    clear();
    TiXmlDocument doc;
    ReadXmlDocument(text, doc);
    const TiXmlElement* root = doc.FirstChildElement("forwardentries");
    if (!root) {
        return;
    }
    int32_t accepted = 0;
    for (const TiXmlElement* item = root->FirstChildElement("forwardentry"); item;
         item = item->NextSiblingElement("forwardentry")) {
        const char* mode = item->Attribute("forwardmode");
        const char* controller = item->Attribute("forwardcontroller");
        const char* destination = item->Attribute("destination");
        const char* delay = item->Attribute("delay");
        if (!mode || !controller || !destination || !delay) {
            continue;
        }
        ForwardEntry entry;
        entry.controller = ReadDecimal(controller);
        entry.mode = ReadDecimal(mode);
        // Only entries that pass the check above are counted: with the second of three elements
        // missing delay, the other two get index 0 and 1.
        entry.index = accepted++;
        entry.delay = ReadDecimal(delay);
        std::wstring wide;
        Utf8ToWide(destination, wide);
        // The entry's destination is zero-filled, so copying at most 49 characters leaves a
        // terminating NUL; longer texts are cut.
        wide.copy(entry.destination, sizeof(entry.destination) / sizeof(entry.destination[0]) - 1);
        ReadCallerIds(*item, entry.callerIds);
        push_back(entry);
    }
}
