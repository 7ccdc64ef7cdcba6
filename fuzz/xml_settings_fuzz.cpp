// Any bytes as a settings file: read through the XML probe, then item and value operations
// on the keys and names the file holds. A refused or broken text must leave the error state
// set; a stored value must read back as stored; a collection written under a new name must
// read back whole; what a save takes must read back the same, and saved again, stay so.
//
// Input: byte 0 picks the document type (8 and up: a custom type, keyed when bit 4 is
// set), byte 1 the operations that run, the rest is the file.

#include "settings/xml_child_values.h"
#include "settings/xml_probe.h"
#include "settings/xml_readback.h"
#include "settings/xml_settings_content.h"
#include "settings/xml_settings_text.h"

#include <tinyxml/tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

// Enough names to meet items, values and entries, few enough to keep a run short.
const std::size_t kMaxNames = 8;

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Element names, attribute values and texts of the document, as wide keys and names.
void CollectNames(const TiXmlNode* node, std::vector<std::wstring>& names)
{
    for (const TiXmlNode* child = node->FirstChild(); child && names.size() < kMaxNames;
         child = child->NextSibling()) {
        std::wstring name;
        Utf8ToWide(child->Value(), name);
        names.push_back(name);
        if (const TiXmlElement* element = child->ToElement()) {
            for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute;
                 attribute = attribute->Next()) {
                Utf8ToWide(attribute->Value(), name);
                names.push_back(name);
            }
        }
        CollectNames(child, names);
    }
}

bool Keyed(int docType, bool customKeyed)
{
    return (docType >= XmlDocUsers && docType <= XmlDocStatistic && docType != XmlDocSettings) ||
           (docType == XmlDocCustom && customKeyed);
}

void ReadEverything(CXmlSettingsContent& doc, const std::wstring& key, const std::wstring& name)
{
    const int count = doc.GetValueCount(key.c_str());
    for (int i : {-1, 0, count - 1, count}) {
        doc.GetValueAt(key.c_str(), i);
    }
    bool found = false;
    doc.GetValue(VString(key), VString(name), &found);
    doc.GetInt(key, name, 3);
    doc.GetBool(key, name);
    doc.GetDouble(key, name, 1.5);

    const TiXmlElement* item = doc.GetItem(key, false);
    bool flag = false;
    long long wide = 0;
    unsigned long count32 = 0;
    double real = 0;
    std::string narrow;
    std::list<std::wstring> texts;
    std::map<std::wstring, std::wstring> map;
    std::list<int> integers;
    GetChildBool(item, name.c_str(), flag);
    GetChildInt64(item, name.c_str(), wide);
    GetChildLong(item, name.c_str(), count32);
    GetChildDouble(item, name.c_str(), real);
    GetChildStringA(item, name.c_str(), narrow);
    GetChildString(item, name, L"default");
    GetChildStringList(item, name.c_str(), texts);
    GetChildStringMap(item, name.c_str(), map);
    GetChildIntList(item, name.c_str(), integers);
}

void WriteAndReadBack(CXmlSettingsContent& doc, const std::wstring& key, const std::wstring& name, bool keyed,
                      bool create)
{
    const std::wstring value = L"v\u00E4\u20AC " + name;
    if (doc.SetValue(key, name, value, create) && keyed) {
        // The store went to the first item with the key, which a read finds first.
        Check(doc.GetValue(key, name) == value);
    }
    TiXmlElement* item = doc.GetItem(key, create);
    if (!item) {
        return;
    }
    // Collections under names the item does not hold yet, so the readers meet them first.
    const std::wstring listName = L"list" + std::to_wstring(doc.GetValueCount(key.c_str()));
    const std::wstring mapName = listName + L"map";
    if (GetChildString(item, listName, L"none") != L"none" ||
        GetChildString(item, mapName, L"none") != L"none") {
        return;
    }
    const std::list<std::wstring> texts{name, L"", key};
    Check(AddChildStringList(item, listName.c_str(), texts));
    std::list<std::wstring> readTexts;
    GetChildStringList(item, listName.c_str(), readTexts);
    Check(readTexts == texts);
    const std::map<std::wstring, std::wstring> map{{key, name}, {name, key}};
    Check(AddChildStringMap(item, mapName.c_str(), map));
    std::map<std::wstring, std::wstring> readMap;
    GetChildStringMap(item, mapName.c_str(), readMap);
    Check(readMap == map);
    // A name that would not load again is refused.
    const bool writable = IsXmlName(Utf8FromWide(name.c_str()));
    Check(AddChildInt64(item, name.c_str(), -9223372036854775807LL - 1) == writable);
    Check(AddChildDouble(item, name.c_str(), 0.125) == writable);
}

// The bytes a save writes: TinyXML's own file output.
std::string Saved(const TiXmlDocument& doc)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    Check(file != nullptr);
    Check(doc.SaveFile(file));
    std::fclose(file);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int docType = data[0] & 0x0F;
    const bool customKeyed = (data[0] & 0x10) != 0;
    const std::uint8_t operations = data[1];
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    CXmlSettingsContent doc(docType);
    if (docType >= XmlDocCustom) {
        doc.SetCustomType(L"BOOK", customKeyed ? L"ENTRY" : L"", L"id");
    }
    if (!ReadSettingsText(doc, bytes)) {
        Check(doc.Error());
    }

    std::vector<std::wstring> names{L"", L"Bob", L"SETTINGS"};
    CollectNames(&doc, names);
    const bool keyed = Keyed(doc.GetDocType(), customKeyed);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::wstring& key = names[i];
        const std::wstring& name = names[(i + 1) % names.size()];
        ReadEverything(doc, key, name);
        if (operations & 1) {
            WriteAndReadBack(doc, key, name, keyed, (operations & 2) != 0);
        }
        if (operations & 4) {
            doc.DeleteValue(key, name);
        }
        if (operations & 8) {
            doc.RemoveItem(key);
        }
        if (operations & 16) {
            doc.DeleteEntry(key);
        }
    }
    if (operations & 32) {
        doc.SetDocType(data[1] >> 6);
        ReadEverything(doc, names.back(), names.front());
    }

    // Save writes TinyXML's output only when it reads back the same. What it then reads back,
    // saved again, must be taken again and be written the same: the condensing of texts is
    // done once, and a file a save wrote can always be saved again.
    PutDeclarationFirst(doc);
    const std::string written = Saved(doc);
    TiXmlDocument reloaded;
    if (!ReadSettingsText(reloaded, written) || !SameContent(doc, reloaded)) {
        return 0;
    }
    const std::string again = Saved(reloaded);
    TiXmlDocument reloadedAgain;
    Check(ReadSettingsText(reloadedAgain, again) && SameContent(reloaded, reloadedAgain));
    Check(Saved(reloadedAgain) == again);
    return 0;
}
