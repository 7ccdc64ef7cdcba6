/*
 * Reads and writes typed values as child elements of a TinyXML element. Names are converted from
 * UTF-16 to UTF-8 on every call. Readers go through FindChild and TextOf, so a null parent, a
 * missing child and a missing text all end the same way, and then parse what they find. Writers
 * make the element through AppendElement, which stops them before anything is added, and give it
 * one text node. Collections nest one entry element per item under a container element.
 */
#include "settings/xml_child_values.h"

#include "settings/decimal.h"
#include "settings/xml_element.h"

#include <tinyxml/tinyxml.h>

#include <cstdint>
#include <cstdlib>

namespace {

// FirstChildElement returns the first child with that exact name, so a later element of the same
// name is never read.
const TiXmlElement* FindChild(const TiXmlElement* parent, const wchar_t* valueName)
{
    return parent ? parent->FirstChildElement(Utf8FromWide(valueName)) : nullptr;
}

// The text of an element: its first child when that is a text node; null when there is no
// element or its first child is no text.
const char* TextOf(const TiXmlElement* element)
{
    const TiXmlNode* first = element ? element->FirstChild() : nullptr;
    return first && first->ToText() ? first->Value() : nullptr;
}

// The text of an element that exists; an element without a text reads as the empty text.
const char* TextOrEmpty(const TiXmlElement* element)
{
    const char* text = TextOf(element);
    return text ? text : "";
}

const char* ChildText(const TiXmlElement* parent, const wchar_t* valueName)
{
    return TextOf(FindChild(parent, valueName));
}

bool AddScalar(TiXmlElement* parent, const wchar_t* valueName, const std::string& text)
{
    TiXmlElement* element = AppendElement(parent, Utf8FromWide(valueName));
    if (!element) {
        return false;
    }
    element->InsertEndChild(TiXmlText(text));
    return true;
}

// Formats value with the wide format through VString::FormatValue, then stores its UTF-8 form;
// used for int and long long.
template <typename Number>
bool AddNumber(TiXmlElement* parent, const wchar_t* valueName, const wchar_t* format, const Number& value)
{
    VString text;
    text.FormatValue(format, value);
    return AddScalar(parent, valueName, Utf8FromWide(text.c_str()));
}

} // namespace

// The name is taken by value as a std::wstring and only its c_str is passed on; a child without
// text gives defaultValue just as a missing child does.
int GetChildInt(const TiXmlElement* parent, std::wstring valueName, int defaultValue)
{
    const char* text = ChildText(parent, valueName.c_str());
    return text ? ReadDecimal(text) : defaultValue;
}

// Unlike GetChildInt, an existing child without text gives the empty string, not defaultValue.
VString GetChildString(const TiXmlElement* parent, std::wstring valueName, std::wstring defaultValue)
{
    const TiXmlElement* child = FindChild(parent, valueName.c_str());
    return child ? WideFromUtf8(TextOrEmpty(child)) : VString(defaultValue);
}

// Any nonzero number is true, so "2" and "-1" both set value to true and "0" sets it false.
void GetChildBool(const TiXmlElement* parent, const wchar_t* valueName, bool& value)
{
    if (const char* text = ChildText(parent, valueName)) {
        value = ReadDecimal(text) != 0;
    }
}

void GetChildInt(const TiXmlElement* parent, const wchar_t* valueName, int& value)
{
    if (const char* text = ChildText(parent, valueName)) {
        value = ReadDecimal(text);
    }
}

// Read with strtoll directly rather than ReadDecimal, so 64-bit values such as 5000000000 are read
// whole.
void GetChildInt64(const TiXmlElement* parent, const wchar_t* valueName, long long& value)
{
    if (const char* text = ChildText(parent, valueName)) {
        value = std::strtoll(text, nullptr, 10);
    }
}

void GetChildLong(const TiXmlElement* parent, const wchar_t* valueName, long& value)
{
    if (const char* text = ChildText(parent, valueName)) {
        value = ReadDecimal(text);
    }
}

// The number goes through a 32-bit cast: "-1" becomes 4294967295, whatever width unsigned long
// has.
void GetChildLong(const TiXmlElement* parent, const wchar_t* valueName, unsigned long& value)
{
    if (const char* text = ChildText(parent, valueName)) {
        value = static_cast<std::uint32_t>(ReadDecimal(text));
    }
}

void GetChildDouble(const TiXmlElement* parent, const wchar_t* valueName, double& value)
{
    if (const char* text = ChildText(parent, valueName)) {
        value = ReadNumber(text);
    }
}

// When the child exists, value is overwritten even with an empty text, because Utf8ToWide clears
// it first.
void GetChildString(const TiXmlElement* parent, const wchar_t* valueName, std::wstring& value)
{
    if (const TiXmlElement* child = FindChild(parent, valueName)) {
        Utf8ToWide(TextOrEmpty(child), value);
    }
}

void GetChildStringA(const TiXmlElement* parent, const wchar_t* valueName, std::string& value)
{
    if (const TiXmlElement* child = FindChild(parent, valueName)) {
        value = TextOrEmpty(child);
    }
}

void GetChildStringList(const TiXmlElement* parent, const wchar_t* valueName, std::list<std::wstring>& values)
{
    // Cleared before the lookup, so a missing child leaves an empty list rather than the old
    // contents.
    values.clear();
    const TiXmlElement* child = FindChild(parent, valueName);
    for (const TiXmlElement* entry = child ? child->FirstChildElement() : nullptr; entry;
         entry = entry->NextSiblingElement()) {
        if (const char* text = TextOf(entry)) {
            values.push_back(WideFromUtf8(text));
        }
    }
}

void GetChildStringMap(const TiXmlElement* parent, const wchar_t* valueName,
                       std::map<std::wstring, std::wstring>& values)
{
    values.clear();
    const TiXmlElement* child = FindChild(parent, valueName);
    for (const TiXmlElement* entry = child ? child->FirstChildElement() : nullptr; entry;
         entry = entry->NextSiblingElement()) {
        const char* key = entry->Attribute("Key");
        const char* text = TextOf(entry);
        // Both the Key attribute and a text node must be present for the pair to be kept.
        if (key && text) {
            values[WideFromUtf8(key)] = WideFromUtf8(text);
        }
    }
}

void GetChildIntList(const TiXmlElement* parent, const wchar_t* valueName, std::list<int>& values)
{
    values.clear();
    const TiXmlElement* child = FindChild(parent, valueName);
    // Only children named "Value" are visited; siblings of other names between them are stepped
    // over.
    for (const TiXmlElement* entry = child ? child->FirstChildElement("Value") : nullptr; entry;
         entry = entry->NextSiblingElement("Value")) {
        if (const char* text = TextOf(entry)) {
            values.push_back(ReadDecimal(text));
        }
    }
}

bool AddChildString(TiXmlElement* parent, const wchar_t* valueName, const std::wstring& value)
{
    return AddScalar(parent, valueName, Utf8FromWide(value.c_str()));
}

bool AddChildString(TiXmlElement* parent, const wchar_t* valueName, const wchar_t* value)
{
    return AddScalar(parent, valueName, Utf8FromWide(value));
}

bool AddChildStringA(TiXmlElement* parent, const wchar_t* valueName, const std::string& value)
{
    return AddScalar(parent, valueName, value);
}

bool AddChildInt(TiXmlElement* parent, const wchar_t* valueName, int value)
{
    return AddNumber(parent, valueName, L"%d", value);
}

// The value is passed to "%d" as an int, so the written number is the long narrowed to int.
bool AddChildLong(TiXmlElement* parent, const wchar_t* valueName, long value)
{
    return AddNumber(parent, valueName, L"%d", static_cast<int>(value));
}

bool AddChildInt64(TiXmlElement* parent, const wchar_t* valueName, long long value)
{
    return AddNumber(parent, valueName, L"%lld", value);
}

// The double's text comes from FixedText, so the written form matches what
// CXmlSettingsContent::SetValue writes for doubles.
bool AddChildDouble(TiXmlElement* parent, const wchar_t* valueName, double value)
{
    return AddScalar(parent, valueName, Utf8FromWide(FixedText(value).c_str()));
}

bool AddChildBool(TiXmlElement* parent, const wchar_t* valueName, bool value)
{
    // Written as "1" or "0", which GetChildBool reads back through ReadDecimal.
    return AddScalar(parent, valueName, value ? "1" : "0");
}

bool AddChildStringList(TiXmlElement* parent, const wchar_t* valueName, const std::list<std::wstring>& values)
{
    // Making the container element is the only step that can make the call return false; once it
    // exists the call returns true even if an entry cannot be appended.
    TiXmlElement* list = AppendElement(parent, Utf8FromWide(valueName));
    if (!list) {
        return false;
    }
    for (const std::wstring& value : values) {
        if (TiXmlElement* entry = AppendElement(list, "String")) {
            entry->InsertEndChild(TiXmlText(Utf8FromWide(value.c_str())));
        }
    }
    return true;
}

bool AddChildStringMap(TiXmlElement* parent, const wchar_t* valueName,
                       const std::map<std::wstring, std::wstring>& values)
{
    TiXmlElement* map = AppendElement(parent, Utf8FromWide(valueName));
    if (!map) {
        return false;
    }
    for (const auto& pair : values) {
        // Entries follow std::map order, sorted by key, and each key goes into the Key attribute
        // that GetChildStringMap reads.
        if (TiXmlElement* entry = AppendElement(map, "String")) {
            entry->SetAttribute("Key", Utf8FromWide(pair.first.c_str()));
            entry->InsertEndChild(TiXmlText(Utf8FromWide(pair.second.c_str())));
        }
    }
    return true;
}

bool AddChildIntList(TiXmlElement* parent, const wchar_t* valueName, const std::list<int>& values)
{
    TiXmlElement* list = AppendElement(parent, Utf8FromWide(valueName));
    if (!list) {
        return false;
    }
    for (int value : values) {
        if (TiXmlElement* entry = AppendElement(list, "Value")) {
            VStringA text;
            // Narrow "%i" prints the same decimal form as "%d", which GetChildIntList reads back
            // as a decimal.
            text.FormatValue("%i", value);
            entry->InsertEndChild(TiXmlText(text));
        }
    }
    return true;
}
