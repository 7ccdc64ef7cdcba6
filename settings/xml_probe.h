#ifndef SETTINGS_XML_PROBE_H
#define SETTINGS_XML_PROBE_H

#include <cstddef>
#include <string>

// Deepest element nesting accepted in XML from the server or a file. TinyXML recurses once per level
// while it streams a document in and again while it parses it, so deeper text could
// exhaust the stack of the thread that reads it.
const int kMaxXmlDepth = 256;

// Most attributes accepted on one element of XML from the server. TinyXML compares each
// new attribute's name with every earlier one of its element, so the cost of an element
// grows with the square of its attributes. Real replies carry at most 6 on an element (a
// statistics entry); at 64 a 16 MiB reply of elements at the bound parses in about 1.5
// times the time of one shaped like a real reply, while unbounded, one element of 32,000
// attributes takes seconds.
const int kMaxXmlAttributes = 64;

// What TinyXML's stream input would do with a text, found without running it.
struct XmlProbeResult
{
    // False when the text nests deeper than the limit, has an element that TinyXML would
    // read more attributes of than allowed, or when TinyXML would read past the
    // end of its buffer (a multi-byte UTF-8 lead byte among the last bytes of a text or
    // attribute value) or stop on one of its internal checks: such a text is not parsed.
    bool safe;
    // The deepest element nesting that streaming or parsing reaches (checked up to the
    // limit + 1).
    int depth;
    // Characters the stream input takes from the text: the bytes TinyXML then parses.
    size_t streamed;
};

// Follows TinyXML 2.6.2's stream input and parser over text (length bytes, no NUL among
// them) step by step, in every encoding the parser may choose for it, and measures the
// nesting. Stops as soon as the nesting passes maxDepth or an element's attributes pass
// maxAttributes.
XmlProbeResult ProbeXml(const char* text, size_t length, int maxDepth, int maxAttributes = kMaxXmlAttributes);

// The same for TinyXML's parser alone over the whole text, as a settings file is parsed;
// streamed is the whole length. Only the nesting is bounded: a local file that parses
// slowly for its many attributes is no fault, and settings may need them.
XmlProbeResult ProbeXmlDocument(const char* text, size_t length, int maxDepth);

// A plain text of a document as a save writes it and a load reads it back, decoded: blanks
// and the marks U+FEFF, U+FFFE and U+FFFF before the first other character go, blanks after
// the last go, and each other run of blanks becomes one. Characters below U+0020 (line
// breaks, tabs) are written as references, which TinyXML decodes as they are, so they stay
// and are no white space. As in TinyXML, a lead byte takes the bytes of its sequence,
// whatever they are, so a blank among them stays.
std::string CondensedText(const std::string& text);

// White space as TinyXML tests it: blank, tab, line feed, vertical tab, form feed, carriage
// return.
bool IsXmlWhiteSpace(int c);

// True when a load drops a plain text that reads as text (CondensedText): it is empty or
// nothing but white space (IsXmlWhiteSpace), whether written as it stands or as references.
bool IsWhiteSpaceOnly(const std::string& text);

// True when TinyXML's parser reads name back whole as an element or attribute name of a
// UTF-8 file: a letter (any byte from 0x7F up counts as one, but a byte order mark is
// skipped) or '_', then letters, digits, '_', '-', '.' and ':'. A tree element named
// otherwise saves, but its file does not load.
bool IsXmlName(const std::string& name);

#endif
