/*
 * Fills a property map from the properties XML of a user message, keyed by the UTF-8 key converted
 * to wide text.
 */
#include "admin/properties.h"

#include "admin/xml_input.h"
#include "settings/strings.h"

#include <tinyxml/tinyxml.h>

void PropertyMap::ParsePropertiesXml(const std::string& text)
{
    clear();
    TiXmlDocument doc;
    ReadXmlDocument(text, doc);
    const TiXmlElement* root = doc.FirstChildElement("properties");
    if (!root) {
        return;
    }
    for (const TiXmlElement* item = root->FirstChildElement("prop"); item;
         item = item->NextSiblingElement("prop")) {
        const char* key = item->Attribute("key");
        const char* value = item->Attribute("value");
        if (!key || !value) {
            continue;
        }
        std::wstring wideKey;
        Utf8ToWide(key, wideKey);
        // The subscript inserts an empty value for a new key and finds the existing one for a
        // repeated key.
        Utf8ToWide(value, (*this)[wideKey]);
    }
}
