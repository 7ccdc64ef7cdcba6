#include "settings/xml_settings_text.h"

#include "settings/xml_probe.h"

#include <tinyxml/tinyxml.h>

namespace {

std::string NormaliseLineEnds(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::string::size_type i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        if (bytes[i] != '\r') {
            text.push_back(bytes[i]);
            continue;
        }
        text.push_back('\n');
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
        }
    }
    return text;
}

// True when bytes from `from` on hold nothing a document could lose: white space as TinyXML
// tests it, NUL bytes and UTF-8 byte-order marks.
bool HoldsNothing(const std::string& bytes, std::string::size_type from = 0)
{
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    for (std::string::size_type i = from; i < bytes.size(); ++i) {
        if (bytes.compare(i, 3, kByteOrderMark) == 0) {
            i += 2;
        } else if (bytes[i] != '\0' && !IsXmlWhiteSpace(static_cast<unsigned char>(bytes[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

void SetDocumentError(TiXmlDocument& doc, int error)
{
    doc.ClearError();
    doc.SetError(error, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
}

bool ReadSettingsText(TiXmlDocument& doc, const std::string& bytes)
{
    const std::string text = NormaliseLineEnds(bytes);
    doc.Clear();
    if (!ProbeXmlDocument(text.c_str(), text.size(), kMaxXmlDepth).safe) {
        SetDocumentError(doc, TiXmlBase::TIXML_ERROR_PARSING_ELEMENT);
        return false;
    }
    const char* stop = doc.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // TinyXML reports a text it read nothing of as empty, whatever it holds.
    const bool empty = doc.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY;
    if (doc.Error() && !empty) {
        return false;
    }
    // TinyXML stops without an error at text outside every element, and its text ends at the
    // first NUL; what lies beyond either is not in the document. A last node that the text
    // ends in gives no place to stop at.
    const bool textLeft = empty ? !HoldsNothing(text) : stop && *stop;
    const std::string::size_type nul = bytes.find('\0');
    const bool bytesLeft = nul != std::string::npos && !HoldsNothing(bytes, nul);
    if (textLeft) {
        SetDocumentError(doc, TiXmlBase::TIXML_ERROR_PARSING_ELEMENT);
    } else if (bytesLeft) {
        SetDocumentError(doc, TiXmlBase::TIXML_ERROR_EMBEDDED_NULL);
    }
    return !empty && !textLeft && !bytesLeft;
}

void PutDeclarationFirst(TiXmlDocument& doc)
{
    const TiXmlDeclaration declaration("1.0", "UTF-8", "");
    TiXmlNode* first = doc.FirstChild();
    if (!first) {
        doc.InsertEndChild(declaration);
    } else if (TiXmlDeclaration* existing = first->ToDeclaration()) {
        *existing = declaration;
    } else {
        doc.InsertBeforeChild(first, declaration);
    }
}
