#ifndef SETTINGS_XML_CHILD_VALUES_H
#define SETTINGS_XML_CHILD_VALUES_H

#include "settings/strings.h"

#include <list>
#include <map>
#include <string>

class TiXmlElement;

// Typed values as child elements of any element (an item that CXmlSettings::GetItem gave,
// for instance), named by the value name. Readers take the first child element of that
// name and its text: the element's first child when that is a text node. An element without
// a text reads as the empty text in the text readers, and as missing in the others. A save
// and a load drop a text that is empty or white space only, so such a value then reads as
// one without a text: a number read with a default gives the default, an out-parameter
// other than a text stays as it was, and an entry of a collection is skipped. Writers append
// a new element every time. A null parent reads as an element without children and takes
// no writes. Numbers are written with the C library's "%d", "%lld" and "%f" and read as
// strtol, strtoll and strtod read them; numbers with a fraction as in the "C" locale,
// whatever locale is set.

// Scalars with a default: the default when the element or its text is missing (for the
// text: only when the element is missing; an element without a text gives the empty text).
int GetChildInt(const TiXmlElement* parent, std::wstring valueName, int defaultValue);
VString GetChildString(const TiXmlElement* parent, std::wstring valueName, std::wstring defaultValue);

// Scalars into an out-parameter, which stays as it was when the element or its text is
// missing. A flag is true for every integer but 0. A text becomes empty when the element
// has no text; the narrow form gives the UTF-8 bytes unconverted.
void GetChildBool(const TiXmlElement* parent, const wchar_t* valueName, bool& value);
void GetChildInt(const TiXmlElement* parent, const wchar_t* valueName, int& value);
void GetChildInt64(const TiXmlElement* parent, const wchar_t* valueName, long long& value);
void GetChildLong(const TiXmlElement* parent, const wchar_t* valueName, long& value);
void GetChildLong(const TiXmlElement* parent, const wchar_t* valueName, unsigned long& value);
void GetChildDouble(const TiXmlElement* parent, const wchar_t* valueName, double& value);
void GetChildString(const TiXmlElement* parent, const wchar_t* valueName, std::wstring& value);
void GetChildStringA(const TiXmlElement* parent, const wchar_t* valueName, std::string& value);

// Collections: the container is emptied, then filled from the entries that hold a text;
// entries without one are skipped. The list of texts takes entries of any name, the map
// entries of any name with a "Key" attribute (a later key overwrites an earlier one), the
// integer list only "Value" entries.
void GetChildStringList(const TiXmlElement* parent, const wchar_t* valueName,
                        std::list<std::wstring>& values);
void GetChildStringMap(const TiXmlElement* parent, const wchar_t* valueName,
                       std::map<std::wstring, std::wstring>& values);
void GetChildIntList(const TiXmlElement* parent, const wchar_t* valueName, std::list<int>& values);

// Writers: false, with nothing appended, when the element cannot be: a null parent, or a
// value name that is not an XML name (IsXmlName), whose file would not load again.
bool AddChildString(TiXmlElement* parent, const wchar_t* valueName, const std::wstring& value);
bool AddChildString(TiXmlElement* parent, const wchar_t* valueName, const wchar_t* value);
bool AddChildStringA(TiXmlElement* parent, const wchar_t* valueName, const std::string& value);
bool AddChildInt(TiXmlElement* parent, const wchar_t* valueName, int value);
bool AddChildLong(TiXmlElement* parent, const wchar_t* valueName, long value);
bool AddChildInt64(TiXmlElement* parent, const wchar_t* valueName, long long value);
bool AddChildDouble(TiXmlElement* parent, const wchar_t* valueName, double value);
bool AddChildBool(TiXmlElement* parent, const wchar_t* valueName, bool value);
// One "String" entry per text, one "String" entry with a "Key" attribute per pair in the
// map's order, one "Value" entry per integer; empty texts are written too, and a save and a
// load drop them.
bool AddChildStringList(TiXmlElement* parent, const wchar_t* valueName,
                        const std::list<std::wstring>& values);
bool AddChildStringMap(TiXmlElement* parent, const wchar_t* valueName,
                       const std::map<std::wstring, std::wstring>& values);
bool AddChildIntList(TiXmlElement* parent, const wchar_t* valueName, const std::list<int>& values);

#endif
