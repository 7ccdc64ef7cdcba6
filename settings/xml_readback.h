#ifndef SETTINGS_XML_READBACK_H
#define SETTINGS_XML_READBACK_H

#include <string>

class TiXmlDocument;

// True when reloaded, what ReadSettingsText made of the file TinyXML wrote for doc (its
// declaration first, so read as UTF-8), gives back every node of doc in document order:
// each element with its name and its attributes (names and values, in order), each
// declaration with its version, encoding and standalone, each comment and unknown node with
// its value, and the texts. Nodes below a comment, a declaration or a text (whose children
// are never written) count too. Texts are compared as TinyXML reads them: texts side by
// side are one text, its plain parts condensed (CondensedText) and its CDATA parts as they
// are. A node whose values TinyXML reads back changed (a declaration written as it is but
// read as attribute values, a comment holding "-->") could make the next save of the
// reloaded document lose what follows it, so any node counts, not only elements and texts.
bool SameContent(const TiXmlDocument& doc, const TiXmlDocument& reloaded);

// True when bytes, that file, load through ReadSettingsText and the result has the same
// content as doc (SameContent).
bool ReadsBackSame(const TiXmlDocument& doc, const std::string& bytes);

#endif
