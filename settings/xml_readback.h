#ifndef SETTINGS_XML_READBACK_H
#define SETTINGS_XML_READBACK_H

#include <string>

class TiXmlDocument;

// True when reloaded, what ReadSettingsText made of the file TinyXML wrote for doc (its
// declaration first, so read as UTF-8), gives every reader of the document the same answer
// as doc, but for what the header of CXmlSettings lists as changed by design. So it
// compares every node in document order: each element with its name and its attributes
// (names and values, in order), each declaration with its version, encoding and
// standalone, each comment and unknown node with its value, and the texts. Nodes below a
// comment, a declaration or a text (whose children are never written) count too. Texts
// are compared as TinyXML reads them: texts side by side are one text of parts, its plain
// parts joined and condensed (CondensedText), its CDATA parts as they are, each with its
// kind; a plain part that is white space only once condensed (IsWhiteSpaceOnly), which a
// load drops, is left out unless the readers of the element read it (it comes first and
// something follows). Below an item, where the readers count nodes, each text is one node
// that must read back as one. A node whose values TinyXML reads back changed (a
// declaration written as it is but read as attribute values, a comment holding "-->")
// could make the next save of the reloaded document lose what follows it, so any node
// counts, not only elements and texts.
bool SameContent(const TiXmlDocument& doc, const TiXmlDocument& reloaded);

// True when bytes, that file, load through ReadSettingsText and the result has the same
// content as doc (SameContent).
bool ReadsBackSame(const TiXmlDocument& doc, const std::string& bytes);

#endif
