#include "settings/xml_readback.h"

#include "settings/xml_probe.h"
#include "settings/xml_settings_text.h"

#include <tinyxml/tinyxml.h>

#include <utility>
#include <vector>

namespace {

// Where GetValueCount and GetValueAt count nodes: the children of an item, which is a
// child of a section, a top-level element.
const int kItemChildDepth = 3;

// One node of a document with its depth: an element's name and attributes, a text's parts
// or a declaration's three values as attributes, the value of a comment or unknown node.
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

// A text's parts, each a kind ("text" or "cdata") and a value. The kind stays with the
// value, so that a CDATA text cut short by a "]]>" inside it, read back as a CDATA text and
// a plain one, is no longer taken for the same.
typedef std::vector<std::pair<std::string, std::string>> TextParts;

const char kPlain[] = "text";
const char kCdata[] = "cdata";

// A text as TinyXML reads it back: plain text condensed, CDATA as it is.
std::pair<std::string, std::string> ReadBack(bool cdata, const std::string& value)
{
    return cdata ? std::make_pair(std::string(kCdata), value)
                 : std::make_pair(std::string(kPlain), CondensedText(value));
}

// The texts from first on up to the next node of another kind, as they read back: plain
// texts side by side are written as one text and read back condensed, a plain text of white
// space only not at all; a CDATA text is written on lines of its own and read back as it
// is. But the readers of a value take its first child: when the run comes first in its
// parent and something follows the leading plain text there, that text stays a part even
// when it is white space only, for the readers would read what follows instead of it.
TextParts RunParts(const TiXmlNode& first)
{
    TextParts parts;
    const TiXmlNode* node = &first;
    for (; node && node->ToText(); node = node->NextSibling()) {
        const bool cdata = node->ToText()->CDATA();
        if (!cdata && !parts.empty() && parts.back().first == kPlain) {
            parts.back().second += node->ValueStr();
        } else {
            parts.emplace_back(cdata ? kCdata : kPlain, node->ValueStr());
        }
    }
    const bool leadIsRead = !first.PreviousSibling() && (parts.size() > 1 || node);
    TextParts kept;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool cdata = parts[i].first == kCdata;
        const std::pair<std::string, std::string> part = ReadBack(cdata, parts[i].second);
        if (cdata || !IsWhiteSpaceOnly(part.second) || (i == 0 && leadIsRead)) {
            kept.push_back(part);
        }
    }
    return kept;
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
// a run that reads back as nothing.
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
    const TiXmlText* text = node.ToText();
    if (!text) {
        entry = Entry{depth, node.Type(), node.ValueStr(), {}, false};
        return true;
    }
    // Below an item each text counts as a node of its own: one that a reload joins to its
    // neighbour or drops changes the count.
    if (depth == kItemChildDepth) {
        entry = Entry{depth, node.Type(), {}, {ReadBack(text->CDATA(), text->ValueStr())}, false};
        return true;
    }
    const TiXmlNode* previous = node.PreviousSibling();
    if (previous && previous->ToText()) {
        return false;
    }
    entry = Entry{depth, node.Type(), {}, RunParts(node), false};
    return !entry.attributes.empty();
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
