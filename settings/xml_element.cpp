/*
 * InsertEndChild stores a copy of the temporary element, so the pointer returned is that copy,
 * found through ToElement.
 */
#include "settings/xml_element.h"

#include "settings/xml_probe.h"

#include <tinyxml/tinyxml.h>

TiXmlElement* AppendElement(TiXmlNode* parent, const std::string& name)
{
    if (!parent || !IsXmlName(name)) {
        return nullptr;
    }
    TiXmlNode* added = parent->InsertEndChild(TiXmlElement(name));
    return added ? added->ToElement() : nullptr;
}
