/*
 * Runs ProbeXml over the text first, so TinyXML only ever sees text the probe accepted at depth
 * kMaxXmlDepth.
 */
#include "admin/xml_input.h"

#include "settings/xml_probe.h"

#include <tinyxml/tinyxml.h>

#include <cstring>
#include <sstream>

void ReadXmlDocument(const std::string& text, TiXmlDocument& doc)
{
    const char* begin = text.c_str();
    const size_t length = std::strlen(begin);
    if (!ProbeXml(begin, length, kMaxXmlDepth).safe) {
        return;
    }
    std::istringstream in(std::string(begin, length));
    in >> doc;
}
