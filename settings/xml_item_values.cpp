/*
 * Stores settings values as text children of items in the settings XML. Every value is kept as
 * text: numbers are formatted on the way in and parsed on the way out. FindValue locates a value
 * element for reads, existence checks and deletion. SetValue is the one writer. The other
 * SetValue, GetValue and typed getter overloads convert to and from VString and funnel into these
 * two.
 */
#include "settings/xml_settings_content.h"

#include "settings/decimal.h"
#include "settings/xml_element.h"
#include "settings/xml_probe.h"

#include <climits>
#include <cwchar>

namespace {

// A null pointer becomes an empty VString, so the VString overload never sees null.
VString TextOf(const wchar_t* text)
{
    return text ? VString(text) : VString();
}

// As wcstol with base 10 where long has 32 bits: out-of-range values give the nearest
// 32-bit limit.
int ReadInt(const std::wstring& text)
{
    // wcstoll reads the whole 64-bit range before clamping: "3000000000" gives INT_MAX
    // (2147483647), "-3000000000" gives INT_MIN, and text with no digits gives 0.
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

} // namespace

TiXmlElement* CXmlSettingsContent::FindValue(const std::wstring& key, const std::wstring& valueName)
{
    const VStringA keyText = Utf8FromWide(key.c_str());
    const VStringA name = Utf8FromWide(valueName.c_str());
    TiXmlElement* section = GetSection();
    if (!section) {
        return nullptr;
    }
    const VStringA itemName = GetItemName();
    // Without an item name the key itself locates the item through FindEntry, and only its first
    // child of that name is looked at.
    if (itemName.empty()) {
        TiXmlElement* item = FindEntry(section, keyText);
        return item ? item->FirstChildElement(name) : nullptr;
    }
    // A matching item without the value does not end the search: a later item with the
    // same key may hold it.
    for (TiXmlElement* item = section->FirstChildElement(itemName); item;
         item = item->NextSiblingElement(itemName)) {
        // Items whose key differs are skipped; KeyMatches decides whether a key matches.
        if (!KeyMatches(*item, keyText)) {
            continue;
        }
        if (TiXmlElement* value = item->FirstChildElement(name)) {
            return value;
        }
    }
    return nullptr;
}

bool CXmlSettingsContent::SetValue(VString key, VString valueName, VString value, bool create)
{
    const VStringA keyText = Utf8FromWide(key.c_str());
    const VStringA name = Utf8FromWide(valueName.c_str());
    const VStringA text = Utf8FromWide(value.c_str());
    // Refused before anything is added, even the section.
    if (!IsXmlName(name) || !CanStoreUnder(keyText)) {
        return false;
    }
    TiXmlElement* section = GetSection();
    if (!section) {
        return false;
    }
    // When the key already matches an item, create is never consulted; the value is added to that
    // item or overwritten there.
    TiXmlElement* item = FindEntry(section, keyText);
    if (!item) {
        const VStringA itemName = GetItemName();
        if (itemName.empty()) {
            if (!create) {
                return false;
            }
            // Without an item name the key becomes the element name, which AppendElement checks
            // once more with IsXmlName.
            item = AppendElement(section, keyText);
        } else {
            // Keyed types add a missing item whatever create says.
            item = AppendItem(section, itemName, keyText);
        }
    }
    if (!item) {
        return false;
    }
    // Only the first child of that name in the item is reused; further children of the same name
    // stay untouched.
    TiXmlElement* valueElement = item->FirstChildElement(name);
    if (!valueElement) {
        valueElement = AppendElement(item, name);
    }
    if (!valueElement) {
        return false;
    }
    // One text node replaces whatever was there, a list or map included.
    valueElement->Clear();
    // Returns whether the text node was inserted; an empty value still writes an empty text node.
    return valueElement->InsertEndChild(TiXmlText(text)) != nullptr;
}

bool CXmlSettingsContent::SetValue(const wchar_t* key, const wchar_t* valueName, const wchar_t* value,
                                   bool create)
{
    return SetValue(TextOf(key), TextOf(valueName), TextOf(value), create);
}

bool CXmlSettingsContent::SetValue(const std::wstring& key, const std::wstring& valueName,
                                   const std::wstring& value, bool create)
{
    return SetValue(VString(key), VString(valueName), VString(value), create);
}

bool CXmlSettingsContent::SetValue(const std::wstring& key, const std::wstring& valueName, int value,
                                   bool create)
{
    VString text;
    text.FormatValue(L"%d", value);
    return SetValue(VString(key), VString(valueName), text, create);
}

bool CXmlSettingsContent::SetValue(const std::wstring& key, const std::wstring& valueName,
                                   unsigned char value, bool create)
{
    VString text;
    // The unsigned char is promoted to int, so it is stored as a number from 0 to 255, not as a
    // character.
    text.FormatValue(L"%d", value);
    return SetValue(VString(key), VString(valueName), text, create);
}

bool CXmlSettingsContent::SetValue(const std::wstring& key, const std::wstring& valueName, double value,
                                   bool create)
{
    return SetValue(VString(key), VString(valueName), VString(FixedText(value)), create);
}

VString CXmlSettingsContent::GetValue(VString key, VString valueName, bool* found)
{
    // found is reset first, so a caller's flag never keeps an earlier value.
    if (found) {
        *found = false;
    }
    const TiXmlElement* value = FindValue(key, valueName);
    if (!value) {
        return VString();
    }
    if (found) {
        *found = true;
    }
    VString text;
    // An element whose first child is not text, such as a list written by AddChildStringList,
    // gives the empty string while found is still true.
    const TiXmlNode* first = value->FirstChild();
    if (first && first->ToText()) {
        Utf8ToWide(first->Value(), text);
    }
    return text;
}

VString CXmlSettingsContent::GetValue(const std::wstring& key, const std::wstring& valueName)
{
    return GetValue(VString(key), VString(valueName), nullptr);
}

VString CXmlSettingsContent::GetValue(const std::wstring& key, const std::wstring& valueName,
                                      const std::wstring& defaultText)
{
    bool found = false;
    VString text = GetValue(VString(key), VString(valueName), &found);
    return found ? text : VString(defaultText);
}

int CXmlSettingsContent::GetInt(const std::wstring& key, const std::wstring& valueName)
{
    // A missing value reads as the empty string, and so as 0.
    return ReadInt(GetValue(key, valueName));
}

int CXmlSettingsContent::GetInt(const std::wstring& key, const std::wstring& valueName, int defaultValue)
{
    bool found = false;
    const VString text = GetValue(VString(key), VString(valueName), &found);
    return found ? ReadInt(text) : defaultValue;
}

long CXmlSettingsContent::GetLong(const std::wstring& key, const std::wstring& valueName)
{
    // Goes through GetInt, so the result is clamped to the int range even where long is wider.
    return GetInt(key, valueName);
}

bool CXmlSettingsContent::GetBool(const std::wstring& key, const std::wstring& valueName)
{
    // Only positive numbers are true: "-1" reads false here, while GetChildBool would read it
    // true.
    return GetInt(key, valueName) > 0;
}

bool CXmlSettingsContent::GetBool(const std::wstring& key, const std::wstring& valueName, bool defaultValue)
{
    bool found = false;
    const VString text = GetValue(VString(key), VString(valueName), &found);
    return found ? ReadInt(text) > 0 : defaultValue;
}

double CXmlSettingsContent::GetDouble(const std::wstring& key, const std::wstring& valueName)
{
    return ReadNumber(GetValue(key, valueName).c_str());
}

double CXmlSettingsContent::GetDouble(const std::wstring& key, const std::wstring& valueName,
                                      double defaultValue)
{
    bool found = false;
    const VString text = GetValue(VString(key), VString(valueName), &found);
    // The default also passes through FixedText and ReadNumber, so it comes back as a stored and
    // reread value would.
    return ReadNumber(found ? text.c_str() : FixedText(defaultValue).c_str());
}

bool CXmlSettingsContent::ValueExists(const std::wstring& key, VString valueName)
{
    return FindValue(key, valueName) != nullptr;
}

bool CXmlSettingsContent::DeleteValue(const std::wstring& key, VString valueName)
{
    TiXmlElement* value = FindValue(key, valueName);
    // Parent is non-null here because FindValue only returns child elements; RemoveChild frees the
    // element and everything under it.
    return value && value->Parent()->RemoveChild(value);
}
