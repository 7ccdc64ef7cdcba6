#include "settings/xml_readback.h"

#include "settings/xml_probe.h"
#include "settings/xml_settings_text.h"

#include <tinyxml/tinyxml.h>

#include <utility>
#include <vector>

namespace {

// One node of a document with its depth: an element's name and attributes, a run of text,
// a declaration's three values as attributes, the value of a comment or unknown node.
struct Entry
{
    int depth;
    int type;
    std::string value;
    std::vector<std::pair<std::string, std::string>> attributes;
    // An attribute with neither name nor value ends TinyXML's walk over the attributes, so
    // the ones after it are never written.
    bool attributesCut;

    bool operator==(const Entry& other) const
    {
        return depth == other.depth && type == other.type && value == other.value &&
               attributes == other.attributes && attributesCut == other.attributesCut;
    }
};

// The texts from first on up to the next node of another kind. Plain texts side by side are
// written as one text; a CDATA text is written on lines of its own and read back unchanged.
std::string RunText(const TiXmlNode& first)
{
    std::string run;
    std::string plain;
    for (const TiXmlNode* node = &first; node && node->ToText(); node = node->NextSibling()) {
        if (node->ToText()->CDATA()) {
            run += CondensedText(plain) + node->ValueStr();
            plain.clear();
        } else {
            plain += node->ValueStr();
        }
    }
    return run + CondensedText(plain);
}

Entry ElementEntry(const TiXmlElement& element, int depth)
{
    Entry entry{depth, element.Type(), element.ValueStr(), {}, false};
    const TiXmlAttribute* last = nullptr;
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute;
         attribute = attribute->Next()) {
        entry.attributes.emplace_back(attribute->NameTStr(), attribute->ValueStr());
        last = attribute;
    }
    entry.attributesCut = last != element.LastAttribute();
    return entry;
}

Entry DeclarationEntry(const TiXmlDeclaration& declaration, int depth)
{
    return Entry{depth,
                 declaration.Type(),
                 {},
                 {{"version", declaration.Version()},
                  {"encoding", declaration.Encoding()},
                  {"standalone", declaration.Standalone()}},
                 false};
}

// In document order, without recursion: a tree built through TinyXML's interface may nest
// below a comment deeper than any file a load accepts.
std::vector<Entry> Content(const TiXmlDocument& doc)
{
    std::vector<Entry> content;
    std::vector<std::pair<const TiXmlNode*, int>> pending;
    for (const TiXmlNode* child = doc.LastChild(); child; child = child->PreviousSibling()) {
        pending.emplace_back(child, 1);
    }
    while (!pending.empty()) {
        const TiXmlNode* node = pending.back().first;
        const int depth = pending.back().second;
        pending.pop_back();
        if (const TiXmlElement* element = node->ToElement()) {
            content.push_back(ElementEntry(*element, depth));
        } else if (const TiXmlDeclaration* declaration = node->ToDeclaration()) {
            content.push_back(DeclarationEntry(*declaration, depth));
        } else if (!node->ToText()) {
            content.push_back(Entry{depth, node->Type(), node->ValueStr(), {}, false});
        } else if (!(node->PreviousSibling() && node->PreviousSibling()->ToText())) {
            std::string text = RunText(*node);
            if (!text.empty()) {
                content.push_back(Entry{depth, node->Type(), std::move(text), {}, false});
            }
        }
        for (const TiXmlNode* child = node->LastChild(); child; child = child->PreviousSibling()) {
            pending.emplace_back(child, depth + 1);
        }
    }
    return content;
}

} // namespace

bool ReadsBackSame(const TiXmlDocument& doc, const std::string& bytes)
{
    TiXmlDocument reloaded;
    return ReadSettingsText(reloaded, bytes) && Content(reloaded) == Content(doc);
}
