/*
 * Turns the statistics XML of a reply into ServiceStatEntry values appended in document order;
 * each attribute is read by name, and one that is absent leaves its field at its default.
 */
#include "admin/statistics.h"

#include "admin/xml_input.h"
#include "net/params.h"
#include "settings/decimal.h"
#include "settings/strings.h"

#include <tinyxml/tinyxml.h>

namespace {

void ReadText(const TiXmlElement& element, const char* name, std::wstring& field)
{
    if (const char* value = element.Attribute(name)) {
        Utf8ToWide(value, field);
    }
}

} // namespace

void ServiceStatList::LoadFromReply(const VNetCallParams& reply)
{
    ParseStatisticsXml(reply.GetStringA(1));
}

void ServiceStatList::ParseStatisticsXml(const std::string& text)
{
    TiXmlDocument doc;
    ReadXmlDocument(text, doc);
    const TiXmlElement* root = doc.FirstChildElement("statistics");
    if (!root) {
        return;
    }
    for (const TiXmlElement* item = root->FirstChildElement("entry"); item;
         item = item->NextSiblingElement("entry")) {
        ServiceStatEntry entry;
        ReadText(*item, "service", entry.service);
        ReadText(*item, "serviceuiname", entry.serviceuiname);
        // servicestate is the only number; without the attribute it stays 0.
        if (const char* state = item->Attribute("servicestate")) {
            entry.servicestate = ReadDecimal(state);
        }
        ReadText(*item, "active", entry.active);
        ReadText(*item, "count", entry.count);
        ReadText(*item, "licenses", entry.licenses);
        // Every entry element is appended, even one that has none of the attributes.
        push_back(entry);
    }
}
