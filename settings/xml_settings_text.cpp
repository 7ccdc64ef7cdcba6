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

} // namespace

bool ReadSettingsText(TiXmlDocument& doc, const std::string& bytes)
{
    const std::string text = NormaliseLineEnds(bytes);
    doc.Clear();
    if (!ProbeXmlDocument(text.c_str(), text.size(), kMaxXmlDepth).safe) {
        doc.ClearError();
        doc.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    doc.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !doc.Error();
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
