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

// The entry of node; false for a text that adds none: one that continues a run of texts, or
// a run that condenses to nothing.
bool EntryOf(const TiXmlNode& node, int depth, Entry& entry)
{
    if (const TiXmlElement* element = node.ToElement()) {
        entry = ElementEntry(*element, depth);
        return true;
    }
    if (const TiXmlDeclaration* declaration = node.ToDeclaration()) {
        entry = DeclarationEntry(*declaration, depth);
        return true;
    }
    if (!node.ToText()) {
        entry = Entry{depth, node.Type(), node.ValueStr(), {}, false};
        return true;
    }
    const TiXmlNode* previous = node.PreviousSibling();
    if (previous && previous->ToText()) {
        return false;
    }
    entry = Entry{depth, node.Type(), RunText(node), {}, false};
    return !entry.value.empty();
}

// The entries of a document in document order, one at a time, so that a comparison stops
// at the first difference. Without recursion: a tree built through TinyXML's interface may
// nest below a comment deeper than any file a load accepts.
class ContentWalk
{
public:
    explicit ContentWalk(const TiXmlDocument& doc) { PushChildren(doc, 1); }

    // The next entry; false after the last.
    bool Next(Entry& entry)
    {
        while (!m_pending.empty()) {
            const std::pair<const TiXmlNode*, int> node = m_pending.back();
            m_pending.pop_back();
            PushChildren(*node.first, node.second + 1);
            if (EntryOf(*node.first, node.second, entry)) {
                return true;
            }
        }
        return false;
    }

private:
    void PushChildren(const TiXmlNode& parent, int depth)
    {
        for (const TiXmlNode* child = parent.LastChild(); child; child = child->PreviousSibling()) {
            m_pending.emplace_back(child, depth);
        }
    }

    std::vector<std::pair<const TiXmlNode*, int>> m_pending;
};

} // namespace

bool SameContent(const TiXmlDocument& doc, const TiXmlDocument& reloaded)
{
    ContentWalk written(doc);
    ContentWalk read(reloaded);
    Entry expected{};
    Entry found{};
    for (bool more = true; more;) {
        more = written.Next(expected);
        if (more != read.Next(found) || (more && !(expected == found))) {
            return false;
        }
    }
    return true;
}

bool ReadsBackSame(const TiXmlDocument& doc, const std::string& bytes)
{
    TiXmlDocument reloaded;
    return ReadSettingsText(reloaded, bytes) && SameContent(doc, reloaded);
}
