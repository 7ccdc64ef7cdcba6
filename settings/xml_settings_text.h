#ifndef SETTINGS_XML_SETTINGS_TEXT_H
#define SETTINGS_XML_SETTINGS_TEXT_H

#include <string>

class TiXmlDocument;

// The text of a settings file, as its load and save see it.

// Replaces the content of doc with the document in a file's bytes, as TinyXML's file load
// reads them (CR LF and a lone CR become LF, the text ends at its first NUL, the encoding
// comes from a byte-order mark or the declaration), but only when the XML probe finds the
// text safe to parse: too deep a nesting, or text that would take TinyXML past its end,
// leaves doc empty with its error state set. True when the whole file was read: the text
// parsed without error and nothing but white space, NUL bytes and byte-order marks follows
// where TinyXML stopped. TinyXML stops without an error at text outside every element (a
// stray word, the rest of a DOCTYPE's internal subset) and at a NUL byte: doc then keeps
// what was read, and its error state is TIXML_ERROR_PARSING_ELEMENT or
// TIXML_ERROR_EMBEDDED_NULL. A file holding nothing but those gives TinyXML's
// TIXML_ERROR_DOCUMENT_EMPTY; a file with more, of which TinyXML read nothing, gives one of
// the two errors of a stop.
bool ReadSettingsText(TiXmlDocument& doc, const std::string& bytes);

// Puts error, without a place in the text, in doc's error state, which otherwise keeps the
// first error it is given.
void SetDocumentError(TiXmlDocument& doc, int error);

// The declaration a saved file starts with (version "1.0", encoding "UTF-8", no
// standalone) goes first: it overwrites a declaration that is the first node, else it is
// inserted before the first node.
void PutDeclarationFirst(TiXmlDocument& doc);

#endif
