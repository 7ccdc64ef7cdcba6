#ifndef SETTINGS_XML_ELEMENT_H
#define SETTINGS_XML_ELEMENT_H

#include <string>

class TiXmlElement;
class TiXmlNode;

// Appends a new element named name as the last child of parent and returns it. Null, with
// parent unchanged, when parent is null, when name is not one TinyXML reads back
// (IsXmlName: the saved file would not load) or when the node cannot be added.
TiXmlElement* AppendElement(TiXmlNode* parent, const std::string& name);

#endif
