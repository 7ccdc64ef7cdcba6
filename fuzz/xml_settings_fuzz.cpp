// Any bytes as a settings file: read through the XML probe, then item and value operations
// on the keys and names the file holds. A refused or broken text must leave the error state
// set; a stored value must read back as stored; a collection written under a new name must
// read back whole. When a save takes the document, every value the operations wrote and
// that the readers still give as written reads back through the readers as written, up to
// what a reload changes by design (blanks condensed, a text of white space only gone); and
// what a save takes, saved again, stays so. A document that the writers built from nothing
// must be taken.
//
// Input: byte 0 picks the document type (8 and up: a custom type, keyed when bit 4 is
// set), byte 1 the operations that run, the rest is the file. When the file holds no node,
// the pieces of it between NUL bytes are keys, names and texts.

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
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <string>
#include <utility>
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

// Byte 0 of the input: the document type, 8 and up a custom type, keyed when bit 4 is set.
void Configure(CXmlSettingsContent& doc, std::uint8_t type)
{
    doc.SetDocType(type & 0x0F);
    if ((type & 0x0F) >= XmlDocCustom) {
        doc.SetCustomType(L"BOOK", (type & 0x10) != 0 ? L"ENTRY" : L"", L"id");
    }
}

bool Keyed(int docType, bool customKeyed)
{
    return (docType >= XmlDocUsers && docType <= XmlDocStatistic && docType != XmlDocSettings) ||
           (docType == XmlDocCustom && customKeyed);
}

// The pieces of bytes between NUL bytes, as wide texts.
void SplitNames(const std::string& bytes, std::vector<std::wstring>& names)
{
    std::size_t start = 0;
    while (start <= bytes.size() && names.size() < kMaxNames) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::wstring name;
        Utf8ToWide(bytes.substr(start, end - start).c_str(), name);
        names.push_back(name);
        start = end + 1;
    }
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

typedef std::vector<std::wstring> Reading;

// A value the operations wrote: how the readers find it again, what they give for it as
// the target wrote it, and what they give after a save and a load.
struct Written
{
    std::function<Reading(CXmlSettingsContent&)> read;
    Reading before;
    Reading after;
};

// A plain text as a reload gives it back (white space condensed as TinyXML reads it); false
// when the reload drops it.
bool Reloaded(const std::wstring& text, std::wstring& reloaded)
{
    const std::string condensed = CondensedText(Utf8FromWide(text.c_str()));
    Utf8ToWide(condensed.c_str(), reloaded);
    return !IsWhiteSpaceOnly(condensed);
}

// The texts that a reload keeps, as it gives them back.
Reading ReloadedTexts(const Reading& texts)
{
    Reading kept;
    std::wstring reloaded;
    for (const std::wstring& text : texts) {
        if (Reloaded(text, reloaded)) {
            kept.push_back(reloaded);
        }
    }
    return kept;
}

// Reads with the document type in force when the value was written, since a later
// operation may change it.
Written Record(const CXmlSettingsContent& doc, std::function<Reading(CXmlSettingsContent&)> read,
               const Reading& before, const Reading& after)
{
    const int docType = doc.GetDocType();
    return Written{[docType, read](CXmlSettingsContent& target) {
                       target.SetDocType(docType);
                       return read(target);
                   },
                   before, after};
}

// Records a value just written, which the readers give as written from the start.
void RecordChecked(std::vector<Written>& written, CXmlSettingsContent& doc, Written value)
{
    Check(value.read(doc) == value.before);
    written.push_back(std::move(value));
}

void WriteAndReadBack(CXmlSettingsContent& doc, const std::wstring& key, const std::wstring& name, bool keyed,
                      bool create, std::vector<Written>& written)
{
    const std::wstring value = L"v\u00E4\u20AC " + name;
    if (doc.SetValue(key, name, value, create)) {
        std::wstring reloaded;
        // Never dropped: it holds more than white space.
        Check(Reloaded(value, reloaded));
        written.push_back(Record(
            doc,
            [key, name](CXmlSettingsContent& target) {
                return Reading{target.GetValue(key, name), std::to_wstring(target.GetInt(key, name, 3))};
            },
            {value, L"0"}, {reloaded, L"0"}));
        if (keyed) {
            // The store went to the first item with the key, which a read finds first.
            Check(doc.GetValue(key, name) == value);
        }
    }
    TiXmlElement* item = doc.GetItem(key, create);
    if (!item) {
        return;
    }
    // Collections under names the item does not hold yet, so the readers meet them first.
    const std::wstring listName = L"list" + std::to_wstring(doc.GetValueCount(key.c_str()));
    const std::wstring mapName = listName + L"map";
    const std::wstring emptyName = listName + L"empty";
    if (GetChildString(item, listName, L"none") != L"none" ||
        GetChildString(item, mapName, L"none") != L"none" ||
        GetChildString(item, emptyName, L"none") != L"none") {
        return;
    }
    const auto inItem = [key](std::function<Reading(const TiXmlElement*)> read) {
        return [key, read](CXmlSettingsContent& target) { return read(target.GetItem(key, false)); };
    };

    const std::list<std::wstring> texts{name, L"", key};
    Check(AddChildStringList(item, listName.c_str(), texts));
    const auto readList = inItem([listName](const TiXmlElement* at) {
        std::list<std::wstring> values;
        GetChildStringList(at, listName.c_str(), values);
        return Reading(values.begin(), values.end());
    });
    RecordChecked(written, doc, Record(doc, readList, {name, L"", key}, ReloadedTexts({name, L"", key})));

    const std::map<std::wstring, std::wstring> map{{key, name}, {name, key}};
    Check(AddChildStringMap(item, mapName.c_str(), map));
    const auto readMap = inItem([mapName](const TiXmlElement* at) {
        std::map<std::wstring, std::wstring> values;
        GetChildStringMap(at, mapName.c_str(), values);
        Reading pairs;
        for (const auto& pair : values) {
            pairs.push_back(pair.first);
            pairs.push_back(pair.second);
        }
        return pairs;
    });
    Reading mapBefore;
    Reading mapAfter;
    std::wstring reloaded;
    for (const auto& pair : map) {
        mapBefore.insert(mapBefore.end(), {pair.first, pair.second});
        if (Reloaded(pair.second, reloaded)) {
            mapAfter.insert(mapAfter.end(), {pair.first, reloaded});
        }
    }
    RecordChecked(written, doc, Record(doc, readMap, mapBefore, mapAfter));

    // An empty text, read as a text and as numbers, with and without a default: once a
    // reload has dropped it, the element reads as one without a text.
    Check(AddChildString(item, emptyName.c_str(), L""));
    const auto readEmpty = inItem([emptyName](const TiXmlElement* at) {
        int number = 7;
        GetChildInt(at, emptyName.c_str(), number);
        return Reading{GetChildString(at, emptyName, L"none"), std::to_wstring(number),
                       std::to_wstring(GetChildInt(at, emptyName, 7))};
    });
    RecordChecked(written, doc, Record(doc, readEmpty, {L"", L"0", L"0"}, {L"", L"7", L"7"}));

    // A name that would not load again is refused.
    const bool writable = IsXmlName(Utf8FromWide(name.c_str()));
    Check(AddChildInt64(item, name.c_str(), -9223372036854775807LL - 1) == writable);
    Check(AddChildDouble(item, name.c_str(), 0.125) == writable);
    if (writable) {
        // Read as a text and as numbers. Readers take the first element of a name, which the
        // item may have held already, and which shadows the number written after it.
        const auto readNumber = inItem([name](const TiXmlElement* at) {
            long long wide = 0;
            double real = 0;
            GetChildInt64(at, name.c_str(), wide);
            GetChildDouble(at, name.c_str(), real);
            return Reading{GetChildString(at, name, L"none"), std::to_wstring(wide),
                           std::to_wstring(GetChildInt(at, name, 7)), std::to_wstring(real)};
        });
        const Reading number{L"-9223372036854775808", L"-9223372036854775808", L"-2147483648",
                             std::to_wstring(-9223372036854775808.0)};
        written.push_back(Record(doc, readNumber, number, number));
    }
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
    const bool customKeyed = (data[0] & 0x10) != 0;
    const std::uint8_t operations = data[1];
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    CXmlSettingsContent doc;
    Configure(doc, data[0]);
    if (!ReadSettingsText(doc, bytes)) {
        Check(doc.Error());
    }

    std::vector<std::wstring> names{L"", L"Bob", L"SETTINGS"};
    // From nothing, only the writers build the document.
    const bool fromNothing = doc.FirstChild() == nullptr;
    if (fromNothing) {
        SplitNames(bytes, names);
    } else {
        CollectNames(&doc, names);
    }
    const bool keyed = Keyed(doc.GetDocType(), customKeyed);
    std::vector<Written> written;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::wstring& key = names[i];
        const std::wstring& name = names[(i + 1) % names.size()];
        ReadEverything(doc, key, name);
        if (operations & 1) {
            WriteAndReadBack(doc, key, name, keyed, (operations & 2) != 0, written);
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

    // Later operations may have removed or shadowed a value; the ones the readers still give
    // as written are the save's to keep.
    std::vector<const Written*> kept;
    for (const Written& value : written) {
        if (value.read(doc) == value.before) {
            kept.push_back(&value);
        }
    }

    // Save writes TinyXML's output only when it reads back the same. Then the readers give
    // back every value kept, as a reload condenses it. What the save reads back, saved
    // again, must be taken again and be written the same: the condensing of texts is done
    // once, and a file a save wrote can always be saved again.
    PutDeclarationFirst(doc);
    const std::string saved = Saved(doc);
    CXmlSettingsContent reloaded;
    Configure(reloaded, data[0]);
    if (!ReadSettingsText(reloaded, saved) || !SameContent(doc, reloaded)) {
        Check(!fromNothing);
        return 0;
    }
    const std::string again = Saved(reloaded);
    TiXmlDocument reloadedAgain;
    Check(ReadSettingsText(reloadedAgain, again) && SameContent(reloaded, reloadedAgain));
    Check(Saved(reloadedAgain) == again);
    for (const Written* value : kept) {
        Check(value->read(reloaded) == value->after);
    }
    return 0;
}
