#include "settings/xml_settings_content.h"

namespace {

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

const TypeNames* NamesOf(int docType)
{
    if (docType < XmlDocUsers || docType > XmlDocStatistic) {
        return nullptr;
    }
    return &kTypeNames[docType - XmlDocUsers];
}

} // namespace

CXmlSettingsContent::CXmlSettingsContent(int docType) : m_nDocType(docType), m_strKeyAttribute("name") {}

void CXmlSettingsContent::SetCustomType(const wchar_t* sectionName, const wchar_t* itemName,
                                        const wchar_t* keyAttribute)
{
    m_nDocType = XmlDocCustom;
    WideToUtf8(sectionName, m_strSectionName);
    WideToUtf8(itemName, m_strItemName);
    WideToUtf8(keyAttribute, m_strKeyAttribute);
}

TiXmlNode* CXmlSettingsContent::GetSection()
{
    const char* name = nullptr;
    if (const TypeNames* names = NamesOf(m_nDocType)) {
        name = names->section;
    } else if (m_nDocType == XmlDocCustom) {
        name = m_strSectionName.c_str();
    } else if (TiXmlNode* first = FirstChild()) {
        return first;
    } else {
        name = "SETTINGS";
    }
    if (TiXmlNode* section = FirstChild(name)) {
        return section;
    }
    return InsertEndChild(TiXmlElement(name));
}

VStringA CXmlSettingsContent::GetItemName() const
{
    if (const TypeNames* names = NamesOf(m_nDocType)) {
        return names->item;
    }
    return m_nDocType == XmlDocCustom ? m_strItemName : VStringA();
}

bool CXmlSettingsContent::KeyMatches(const TiXmlElement& item, const std::string& key) const
{
    const char* itemKey = item.Attribute(m_strKeyAttribute.c_str());
    return itemKey && CompareNoCase(itemKey, key.c_str()) == 0;
}

TiXmlElement* CXmlSettingsContent::FindItem(TiXmlNode* parent, const std::string& itemName,
                                            const std::string& key) const
{
    for (TiXmlElement* item = parent->FirstChildElement(itemName); item;
         item = item->NextSiblingElement(itemName)) {
        if (KeyMatches(*item, key)) {
            return item;
        }
    }
    return nullptr;
}

TiXmlElement* CXmlSettingsContent::GetItem(VString key, bool create)
{
    const VStringA itemName = GetItemName();
    if (itemName.empty()) {
        return nullptr;
    }
    TiXmlNode* section = GetSection();
    if (!section) {
        return nullptr;
    }
    const VStringA keyText = Utf8FromWide(key.c_str());
    if (TiXmlElement* item = FindItem(section, itemName, keyText)) {
        return item;
    }
    if (!create) {
        return nullptr;
    }
    TiXmlElement item(itemName);
    item.SetAttribute(m_strKeyAttribute, keyText);
    TiXmlNode* added = section->InsertEndChild(item);
    return added ? added->ToElement() : nullptr;
}

bool CXmlSettingsContent::RemoveItem(VString key)
{
    const VStringA itemName = GetItemName();
    if (itemName.empty()) {
        return false;
    }
    TiXmlNode* section = GetSection();
    if (!section) {
        return false;
    }
    TiXmlElement* item = FindItem(section, itemName, Utf8FromWide(key.c_str()));
    return item && section->RemoveChild(item);
}

bool CXmlSettingsContent::DeleteEntry(const std::wstring& key)
{
    TiXmlElement* first = FirstChildElement();
    if (!first) {
        return false;
    }
    if (TiXmlNode* entry = FindEntry(first, Utf8FromWide(key.c_str()))) {
        first->RemoveChild(entry);
    }
    return true;
}

TiXmlNode* CXmlSettingsContent::FindEntry(TiXmlNode* parent, const std::string& key) const
{
    const VStringA itemName = GetItemName();
    return itemName.empty() ? parent->FirstChild(key) : FindItem(parent, itemName, key);
}

TiXmlNode* CXmlSettingsContent::SectionEntry(const wchar_t* key)
{
    if (!key || !*key) {
        return nullptr;
    }
    TiXmlNode* section = GetSection();
    return section ? FindEntry(section, Utf8FromWide(key)) : nullptr;
}

int CXmlSettingsContent::GetValueCount(const wchar_t* key)
{
    const TiXmlNode* item = SectionEntry(key);
    int count = 0;
    for (const TiXmlNode* child = item ? item->FirstChild() : nullptr; child; child = child->NextSibling()) {
        ++count;
    }
    return count;
}

VString CXmlSettingsContent::GetValueAt(const wchar_t* key, int index)
{
    const TiXmlNode* item = SectionEntry(key);
    int position = 0;
    for (const TiXmlNode* child = item ? item->FirstChild() : nullptr; child;
         child = child->NextSibling(), ++position) {
        if (position == index) {
            VString text;
            if (const TiXmlNode* first = child->FirstChild()) {
                Utf8ToWide(first->Value(), text);
            }
            return text;
        }
    }
    return VString();
}
