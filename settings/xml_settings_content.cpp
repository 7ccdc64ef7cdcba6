/*
 * Maps a document type to its section and item element names, and finds, appends and removes items
 * in the tree. GetSection picks the section name from the type table or the custom names; for any
 * other type number it takes the document's first element as it stands, and it appends the section
 * when it is missing. Keyed lookups go through FindItem, which walks the section's children with
 * the item name and compares the key attribute through CompareNoCase. Keyless lookups take the
 * first child element named by the key. A create is checked with IsXmlName before anything is
 * added.
 */
#include "settings/xml_settings_content.h"

#include "settings/xml_element.h"
#include "settings/xml_probe.h"

namespace {

// Section element name and item element name of one built-in type; the item name is empty for
// keyless type 6.
struct TypeNames
{
    const char* section;
    const char* item;
};

// Types 1 to 7; an empty item name makes a type keyless.
const TypeNames kTypeNames[] = {
    {"USERS", "USER"},           {"GROUPS", "GROUP"}, {"COMPUTERS", "COMPUTER"}, {"LINES", "LINE"},
    {"LDAP", "ACTIVEDIRECTORY"}, {"SETTINGS", ""},    {"STATISTIC", "SECTION"},
};

// Types 1 to 7 map to table rows by subtracting XmlDocUsers (1): type 5 gives row 4, {"LDAP",
// "ACTIVEDIRECTORY"}. Type 8 and every number outside the range give null, so callers then test
// for the custom type themselves.
const TypeNames* NamesOf(int docType)
{
    if (docType < XmlDocUsers || docType > XmlDocStatistic) {
        return nullptr;
    }
    return &kTypeNames[docType - XmlDocUsers];
}

} // namespace

// The key attribute starts as "name", and only SetCustomType replaces it. The built-in types read
// it too, in KeyMatches and AppendItem.
CXmlSettingsContent::CXmlSettingsContent(int docType) : m_nDocType(docType), m_strKeyAttribute("name") {}

void CXmlSettingsContent::SetCustomType(const wchar_t* sectionName, const wchar_t* itemName,
                                        const wchar_t* keyAttribute)
{
    // The type switches to custom even when a name is not an XML name; CanStoreUnder refuses
    // creates for such names later.
    m_nDocType = XmlDocCustom;
    WideToUtf8(sectionName, m_strSectionName);
    WideToUtf8(itemName, m_strItemName);
    WideToUtf8(keyAttribute, m_strKeyAttribute);
}

TiXmlElement* CXmlSettingsContent::GetSection()
{
    // A type outside 1 to 8 whose document has no element yet falls through to here. A section
    // named SETTINGS is then looked up and, when missing, appended.
    const char* name = "SETTINGS";
    if (const TypeNames* names = NamesOf(m_nDocType)) {
        name = names->section;
    } else if (m_nDocType == XmlDocCustom) {
        name = m_strSectionName.c_str();
    } else if (TiXmlElement* first = FirstChildElement()) {
        // Not the declaration a save puts first, nor a comment: their children are never
        // written.
        return first;
    }
    // An existing section is reused, so repeated calls add no duplicates. Only the first element
    // with that name is ever used.
    if (TiXmlElement* section = FirstChildElement(name)) {
        return section;
    }
    return AppendElement(this, name);
}

VStringA CXmlSettingsContent::GetItemName() const
{
    // Type 6 gives "" from its row, type 8 gives its custom item name, and any other number gives
    // the empty text. Every one of these empty results counts as keyless.
    if (const TypeNames* names = NamesOf(m_nDocType)) {
        return names->item;
    }
    return m_nDocType == XmlDocCustom ? m_strItemName : VStringA();
}

bool CXmlSettingsContent::KeyMatches(const TiXmlElement& item, const std::string& key) const
{
    // An item without the key attribute never matches, whatever the key.
    const char* itemKey = item.Attribute(m_strKeyAttribute.c_str());
    return itemKey && CompareNoCase(itemKey, key.c_str()) == 0;
}

TiXmlElement* CXmlSettingsContent::FindItem(TiXmlElement* parent, const std::string& itemName,
                                            const std::string& key) const
{
    // Only child elements named itemName are visited, so comments and texts in the section are
    // skipped. When two items hold keys that differ only in case, the first one wins.
    for (TiXmlElement* item = parent->FirstChildElement(itemName); item;
         item = item->NextSiblingElement(itemName)) {
        if (KeyMatches(*item, key)) {
            return item;
        }
    }
    return nullptr;
}

bool CXmlSettingsContent::CanStoreUnder(const std::string& key) const
{
    // A custom section name is checked whatever the key, because the store may append the section
    // itself.
    if (m_nDocType == XmlDocCustom && !IsXmlName(m_strSectionName)) {
        return false;
    }
    const VStringA itemName = GetItemName();
    // For a keyless type the key becomes an element name and must be an XML name. For a keyed type
    // the key is only an attribute value, so the item and attribute names are checked instead.
    // With key "a b", type 1 passes and type 6 fails.
    return itemName.empty() ? IsXmlName(key) : IsXmlName(itemName) && IsXmlName(m_strKeyAttribute);
}

TiXmlElement* CXmlSettingsContent::AppendItem(TiXmlElement* section, const std::string& itemName,
                                              const std::string& key)
{
    TiXmlElement* item = AppendElement(section, itemName);
    if (item) {
        item->SetAttribute(m_strKeyAttribute, key);
    }
    return item;
}

TiXmlElement* CXmlSettingsContent::GetItem(VString key, bool create)
{
    const VStringA itemName = GetItemName();
    const VStringA keyText = Utf8FromWide(key.c_str());
    // Refused before anything is added, even the section.
    if (itemName.empty() || (create && !CanStoreUnder(keyText))) {
        return nullptr;
    }
    TiXmlElement* section = GetSection();
    if (!section) {
        return nullptr;
    }
    // A found item is returned even with create set, so one key never gets two items through this
    // path.
    if (TiXmlElement* item = FindItem(section, itemName, keyText)) {
        return item;
    }
    return create ? AppendItem(section, itemName, keyText) : nullptr;
}

bool CXmlSettingsContent::RemoveItem(VString key)
{
    const VStringA itemName = GetItemName();
    if (itemName.empty()) {
        return false;
    }
    // GetSection appends a missing section here too, so removing from an empty document still adds
    // the section element.
    TiXmlElement* section = GetSection();
    if (!section) {
        return false;
    }
    TiXmlElement* item = FindItem(section, itemName, Utf8FromWide(key.c_str()));
    return item && section->RemoveChild(item);
}

bool CXmlSettingsContent::DeleteEntry(const std::wstring& key)
{
    // The first element is searched whatever its name, unlike RemoveItem, which goes through
    // GetSection. True comes back whether or not an entry was found and removed.
    TiXmlElement* first = FirstChildElement();
    if (!first) {
        return false;
    }
    if (TiXmlElement* entry = FindEntry(first, Utf8FromWide(key.c_str()))) {
        first->RemoveChild(entry);
    }
    return true;
}

TiXmlElement* CXmlSettingsContent::FindEntry(TiXmlElement* parent, const std::string& key) const
{
    const VStringA itemName = GetItemName();
    // Keyless lookups compare the element name exactly; keyed ones compare the key attribute
    // through KeyMatches.
    return itemName.empty() ? parent->FirstChildElement(key) : FindItem(parent, itemName, key);
}

TiXmlElement* CXmlSettingsContent::SectionEntry(const wchar_t* key)
{
    // A null or empty key gives null before GetSection runs, so no section is appended for it.
    if (!key || !*key) {
        return nullptr;
    }
    TiXmlElement* section = GetSection();
    return section ? FindEntry(section, Utf8FromWide(key)) : nullptr;
}

int CXmlSettingsContent::GetValueCount(const wchar_t* key)
{
    const TiXmlNode* item = SectionEntry(key);
    int count = 0;
    // Every child node is counted, texts and comments included, not only value elements.
    for (const TiXmlNode* child = item ? item->FirstChild() : nullptr; child; child = child->NextSibling()) {
        ++count;
    }
    return count;
}

VString CXmlSettingsContent::GetValueAt(const wchar_t* key, int index)
{
    const TiXmlNode* item = SectionEntry(key);
    int position = 0;
    // The index counts child nodes of every kind, as GetValueCount does. A negative index, or one
    // at or past the count, gives the empty text.
    for (const TiXmlNode* child = item ? item->FirstChild() : nullptr; child;
         child = child->NextSibling(), ++position) {
        if (position == index) {
            VString text;
            // Only the first child of that node is read: for <v>abc</v> it gives "abc". A child
            // without children of its own, such as a text node or an empty element, gives the
            // empty text.
            if (const TiXmlNode* first = child->FirstChild()) {
                Utf8ToWide(first->Value(), text);
            }
            return text;
        }
    }
    return VString();
}
