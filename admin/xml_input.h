#ifndef ADMIN_XML_INPUT_H
#define ADMIN_XML_INPUT_H

#include <string>

class TiXmlDocument;

// Parses text (up to its first NUL) into doc through TinyXML's stream input, from an
// in-memory stream. A text that ProbeXml does not find safe (too deep, or one TinyXML
// cannot read within its buffer) is not parsed and leaves doc empty, like text that does
// not parse. Parse errors are not looked at: the readers take whatever elements exist.
void ReadXmlDocument(const std::string& text, TiXmlDocument& doc);

#endif
