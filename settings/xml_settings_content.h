#ifndef SETTINGS_XML_SETTINGS_CONTENT_H
#define SETTINGS_XML_SETTINGS_CONTENT_H

#include "settings/strings.h"

#include <tinyxml/tinyxml.h>

#include <string>

// Document types: the section element each one keeps its items in, and how an item is
// named. Keyed types name an item element by an attribute; keyless types (6, a custom type
// without item element, and every number outside 1 to 8) have no item element, and an
// item is the element whose name is the key.
enum XmlDocType
{
    XmlDocUsers = 1,     // "USERS", items "USER"
    XmlDocGroups = 2,    // "GROUPS", items "GROUP"
    XmlDocComputers = 3, // "COMPUTERS", items "COMPUTER"
    XmlDocLines = 4,     // "LINES", items "LINE"
    XmlDocLdap = 5,      // "LDAP", items "ACTIVEDIRECTORY"
    XmlDocSettings = 6,  // "SETTINGS", keyless
    XmlDocStatistic = 7, // "STATISTIC", items "SECTION"
    XmlDocCustom = 8     // the names given to SetCustomType
};

// The content of an XML settings document: sections, items named by a key, and the values
// below the items. Everything here works on the tree alone; the file and the lock are
// CXmlSettings'. Keys, value names and texts are wide at the interface and UTF-8 in the
// tree. Failures show as false, null or an empty text, never as exceptions.
class CXmlSettingsContent : public TiXmlDocument
{
public:
    explicit CXmlSettingsContent(int docType = XmlDocSettings);

    void SetDocType(int docType) { m_nDocType = docType; }
    int GetDocType() const { return m_nDocType; }
    // Type 8 with these names; an empty item name makes it keyless.
    void SetCustomType(const wchar_t* sectionName, const wchar_t* itemName, const wchar_t* keyAttribute);

    // Whole items. The document's Clear (from the base) removes every node.

    // The item of a keyed type, appended when missing and create is set; null for keyless
    // types, for a missing item without create, and with create for a custom type whose
    // names are not all XML names (nothing is added then).
    TiXmlElement* GetItem(VString key, bool create);
    bool RemoveItem(VString key);
    // Removes the item from the document's first element, whatever its name; false only
    // when the document has no element.
    bool DeleteEntry(const std::wstring& key);
    // The number of the item's child nodes of every kind; 0 for an empty key.
    int GetValueCount(const wchar_t* key);
    // The text of the first child of the item's child node at index.
    VString GetValueAt(const wchar_t* key, int index);

    // Values of an item, addressed by key and value name (names compare exactly, keys of
    // keyed types without regard to the case of ASCII letters). A keyed type appends a
    // missing item whatever create says; a keyless type appends one only with create. A
    // store whose value name, or keyless key, is not an XML name (IsXmlName) changes
    // nothing and returns false: its element would make the file unloadable.

    bool SetValue(const wchar_t* key, const wchar_t* valueName, const wchar_t* value, bool create);
    bool SetValue(VString key, VString valueName, VString value, bool create);
    bool SetValue(const std::wstring& key, const std::wstring& valueName, const std::wstring& value,
                  bool create);
    // Numbers are stored as their "%d" or "%f" text, the latter as in the "C" locale.
    bool SetValue(const std::wstring& key, const std::wstring& valueName, int value, bool create);
    bool SetValue(const std::wstring& key, const std::wstring& valueName, unsigned char value, bool create);
    bool SetValue(const std::wstring& key, const std::wstring& valueName, double value, bool create);

    // The text; found (when given) tells whether the value element exists.
    VString GetValue(VString key, VString valueName, bool* found);
    VString GetValue(const std::wstring& key, const std::wstring& valueName);
    // The text of an existing value element, even an empty one; else defaultText.
    VString GetValue(const std::wstring& key, const std::wstring& valueName, const std::wstring& defaultText);
    // Numbers are read as wcstol and wcstod read them in the "C" locale (no number gives 0);
    // reads with a default give it only when the value element is missing.
    int GetInt(const std::wstring& key, const std::wstring& valueName);
    int GetInt(const std::wstring& key, const std::wstring& valueName, int defaultValue);
    long GetLong(const std::wstring& key, const std::wstring& valueName);
    // True for numbers greater than 0.
    bool GetBool(const std::wstring& key, const std::wstring& valueName);
    bool GetBool(const std::wstring& key, const std::wstring& valueName, bool defaultValue);
    double GetDouble(const std::wstring& key, const std::wstring& valueName);
    // The default comes back through its "%f" text, so rounded to six decimals.
    double GetDouble(const std::wstring& key, const std::wstring& valueName, double defaultValue);
    bool ValueExists(const std::wstring& key, VString valueName);
    // Removes the value element; its item stays, even when empty.
    bool DeleteValue(const std::wstring& key, VString valueName);

protected:
    // The section element of the current type, appended when missing; null when it cannot
    // be (a custom section name that is not an XML name).
    TiXmlElement* GetSection();
    // The item element name of the current type; empty for keyless types.
    VStringA GetItemName() const;

    int m_nDocType;
    VStringA m_strSectionName;
    VStringA m_strItemName;
    VStringA m_strKeyAttribute;

private:
    TiXmlElement* FindItem(TiXmlElement* section, const std::string& itemName, const std::string& key) const;
    // Whether the element and attribute names that a store under key may add are XML
    // names (IsXmlName): a tree holding another name saves, but its file does not load.
    bool CanStoreUnder(const std::string& key) const;
    // A new item element with its key attribute.
    TiXmlElement* AppendItem(TiXmlElement* section, const std::string& itemName, const std::string& key);
    bool KeyMatches(const TiXmlElement& item, const std::string& key) const;
    // The entry of key below parent: the item with that key, or for a keyless type the
    // first child element named key (a comment or text holding the key is no item).
    TiXmlElement* FindEntry(TiXmlElement* parent, const std::string& key) const;
    // The entry of a non-empty key in the section, or null.
    TiXmlElement* SectionEntry(const wchar_t* key);
    // The value element a read finds, or null.
    TiXmlElement* FindValue(const std::wstring& key, const std::wstring& valueName);
};

#endif
