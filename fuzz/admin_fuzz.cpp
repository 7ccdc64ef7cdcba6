// Peer input of the admin client: the three XML readers, and the decoding of one-way
// messages into their records. For XML the probe's verdict is held against what TinyXML
// really does with the text (the characters it streams, how deep it recurses, how many
// attributes an element gets), and what each reader read against the document TinyXML
// builds, walked by plain rules (numbers as strtol reads them); a text the probe refuses
// must leave the reader with nothing.
//
// Input: one selector byte. Selectors 0 to 2 pass the rest as the statistics, properties
// or forwarding text. Any other selector makes a one-way message: the next byte picks its
// callId (1000 + byte % 16), then come parameters, each a length byte and that many bytes
// (a length of 0 leaves the entry absent).

#include "admin/forwarding.h"
#include "admin/messages.h"
#include "admin/properties.h"
#include "admin/statistics.h"
#include "fuzz/xml_recursion.h"
#include "net/params.h"
#include "settings/decimal.h"
#include "settings/strings.h"
#include "settings/xml_probe.h"

#include <tinyxml/tinyxml.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Reads every text and list of the records it is given, so that each byte the decoding
// produced is touched.
struct Sink
{
    size_t seen = 0;

    void Text(const wchar_t* text) { seen += std::wcslen(text); }
    void Line(const LineRecord& line)
    {
        seen += line.id.id.size() + static_cast<uint32_t>(line.value1) + static_cast<uint32_t>(line.value2);
    }

    void OnDumpBegin(int type) { seen += static_cast<uint32_t>(type); }
    void OnDumpEnd(int type) { seen += static_cast<uint32_t>(type); }
    void OnDumpClient(int type, VConClientInfo* c)
    {
        seen += static_cast<uint32_t>(type);
        for (const wchar_t* text :
             {c->name, c->login, c->peer, c->version, c->param7, c->param8, c->param12}) {
            Text(text);
        }
    }
    bool OnDumpLine(LineRecord* line)
    {
        Line(*line);
        return true;
    }
    void OnMessage1002(int first, int second)
    {
        seen += static_cast<uint32_t>(first) + static_cast<uint32_t>(second);
    }
    void OnMessage1004(LineRecord* line) { Line(*line); }
    void OnMessage1006(Message1006Record* m)
    {
        seen += m->param0.size() + m->param1.size() + m->param3.size() + m->trailingText.size() +
                m->block2[15] + m->block4[15];
        for (const auto& pair : m->pairList) {
            seen += pair.first.size() + pair.second.size();
        }
        for (const std::wstring& text : m->textList) {
            seen += text.size();
        }
    }
    void OnMessage1007() { ++seen; }
    void User(const UserRecord& u)
    {
        for (const wchar_t* text : {u.param4, u.param6, u.param8, u.param9, u.param10, u.param11, u.param17,
                                    u.param20, u.param21}) {
            Text(text);
        }
        for (const ForwardEntryList* list : {&u.forwardList1, &u.forwardList2}) {
            for (const ForwardEntry& entry : *list) {
                Text(entry.destination);
                seen += entry.callerIds.size();
            }
        }
        seen += u.properties.size() + u.textList.size();
    }
    void OnUserMessage1008(UserRecord* u) { User(*u); }
    void OnUserMessage1009(UserRecord* u) { User(*u); }
    void OnUserMessage1011(UserRecord* u) { User(*u); }
};

// Decimal attributes read as strtol with base 10 reads them, held to the 32-bit range.
int32_t Strtol32(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// The child elements of parent named name, found by walking every child node.
std::vector<const TiXmlElement*> Children(const TiXmlNode* parent, const char* name)
{
    std::vector<const TiXmlElement*> children;
    for (const TiXmlNode* node = parent ? parent->FirstChild() : nullptr; node; node = node->NextSibling()) {
        if (node->Type() == TiXmlNode::TINYXML_ELEMENT && node->ValueStr() == name) {
            children.push_back(node->ToElement());
        }
    }
    return children;
}

const TiXmlElement* FirstChild(const TiXmlNode* parent, const char* name)
{
    const std::vector<const TiXmlElement*> children = Children(parent, name);
    return children.empty() ? nullptr : children.front();
}

// The values of the named attributes of an element, null where it has none.
template <size_t N>
std::array<const char*, N> Attributes(const TiXmlElement* element, const char* const (&names)[N])
{
    std::array<const char*, N> values{};
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute;
         attribute = attribute->Next()) {
        for (size_t i = 0; i < N; ++i) {
            if (attribute->NameTStr() == names[i]) {
                values[i] = attribute->Value();
            }
        }
    }
    return values;
}

bool Same(const ServiceStatEntry& a, const ServiceStatEntry& b)
{
    return a.service == b.service && a.serviceuiname == b.serviceuiname && a.servicestate == b.servicestate &&
           a.active == b.active && a.count == b.count && a.licenses == b.licenses;
}

bool Same(const ForwardEntry& a, const ForwardEntry& b)
{
    return a.index == b.index && a.controller == b.controller && a.mode == b.mode && a.spare == b.spare &&
           a.delay == b.delay &&
           std::equal(std::begin(a.destination), std::end(a.destination), b.destination) &&
           a.callerIds == b.callerIds;
}

template <typename T> bool Same(const std::list<T>& a, const std::list<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const T& x, const T& y) { return Same(x, y); });
}

std::list<ServiceStatEntry> ExpectedStatistics(const TiXmlDocument& doc)
{
    static const char* const kNames[] = {"service", "serviceuiname", "servicestate",
                                         "active",  "count",         "licenses"};
    std::list<ServiceStatEntry> entries;
    for (const TiXmlElement* item : Children(FirstChild(&doc, "statistics"), "entry")) {
        const auto values = Attributes(item, kNames);
        ServiceStatEntry entry;
        std::wstring* texts[] = {&entry.service, &entry.serviceuiname, nullptr,
                                 &entry.active,  &entry.count,         &entry.licenses};
        for (size_t i = 0; i < 6; ++i) {
            if (values[i] && texts[i]) {
                *texts[i] = WideFromUtf8(values[i]);
            }
        }
        entry.servicestate = values[2] ? Strtol32(values[2]) : 0;
        entries.push_back(entry);
    }
    return entries;
}

std::map<std::wstring, std::wstring> ExpectedProperties(const TiXmlDocument& doc)
{
    static const char* const kNames[] = {"key", "value"};
    std::map<std::wstring, std::wstring> map;
    for (const TiXmlElement* item : Children(FirstChild(&doc, "properties"), "prop")) {
        const auto values = Attributes(item, kNames);
        if (values[0] && values[1]) {
            map[WideFromUtf8(values[0])] = WideFromUtf8(values[1]);
        }
    }
    return map;
}

std::list<ForwardEntry> ExpectedForwarding(const TiXmlDocument& doc)
{
    static const char* const kNames[] = {"forwardmode", "forwardcontroller", "destination", "delay"};
    static const char* const kNumber[] = {"number"};
    std::list<ForwardEntry> entries;
    for (const TiXmlElement* item : Children(FirstChild(&doc, "forwardentries"), "forwardentry")) {
        const auto values = Attributes(item, kNames);
        if (!values[0] || !values[1] || !values[2] || !values[3]) {
            continue;
        }
        ForwardEntry entry;
        entry.index = int32_t(entries.size());
        entry.mode = Strtol32(values[0]);
        entry.controller = Strtol32(values[1]);
        entry.delay = Strtol32(values[3]);
        const std::wstring destination = WideFromUtf8(values[2]).substr(0, 49);
        std::copy(destination.begin(), destination.end(), entry.destination);
        for (const TiXmlElement* caller : Children(FirstChild(item, "callerids"), "callerid")) {
            const char* number = Attributes(caller, kNumber)[0];
            if (number && *number) {
                entry.callerIds.emplace_back(reinterpret_cast<const unsigned char*>(number),
                                             reinterpret_cast<const unsigned char*>(number) +
                                                 std::strlen(number));
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

// The most attributes an element of the document has. Every attribute value is also read
// as a number, as strtol reads it.
int MostAttributes(const TiXmlDocument& doc)
{
    int most = 0;
    std::vector<const TiXmlNode*> pending{&doc};
    while (!pending.empty()) {
        const TiXmlNode* node = pending.back();
        pending.pop_back();
        if (const TiXmlElement* element = node->ToElement()) {
            int count = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
                Check(ReadDecimal(a->Value()) == Strtol32(a->Value()));
                ++count;
            }
            most = std::max(most, count);
        }
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            pending.push_back(child);
        }
    }
    return most;
}

// The probe's verdict under some limits.
struct Verdict
{
    XmlProbeResult result;
    int maxDepth;
    int maxAttributes;
};

// Runs one XML reader on the text and holds what it read against the document that
// TinyXML builds when the probe lets the text through, and against nothing when not. The
// probe's verdict is also checked under limits small enough to be passed all the time.
void CheckXmlReader(int selector, const std::string& text)
{
    // The readers take the text up to its first NUL.
    const std::string cut(text.c_str());
    const Verdict verdicts[] = {
        {ProbeXml(cut.data(), cut.size(), kMaxXmlDepth), kMaxXmlDepth, kMaxXmlAttributes},
        {ProbeXml(cut.data(), cut.size(), 4, 2), 4, 2},
    };
    Check(verdicts[0].result.safe || !verdicts[1].result.safe);
    TiXmlDocument doc;
    if (verdicts[0].result.safe) {
        std::istringstream in(cut);
        ResetXmlRecursion();
        in >> doc;
        const XmlRecursion reached = DeepestXmlRecursion();
        const std::streamsize left = in.rdbuf()->in_avail();
        const size_t streamed = cut.size() - static_cast<size_t>(left > 0 ? left : 0);
        const int most = MostAttributes(doc);
        for (const Verdict& verdict : verdicts) {
            const XmlProbeResult& probe = verdict.result;
            Check(!probe.safe || (probe.streamed == streamed && reached.stream <= probe.depth &&
                                  reached.parse <= probe.depth && probe.depth <= verdict.maxDepth &&
                                  most <= verdict.maxAttributes));
        }
    }

    switch (selector) {
    case 0: {
        // The list is not emptied first.
        ServiceStatList list;
        list.emplace_back();
        list.front().service = L"kept";
        std::list<ServiceStatEntry> expected = ExpectedStatistics(doc);
        expected.push_front(list.front());
        list.ParseStatisticsXml(text);
        Check(Same(list, expected));
        break;
    }
    case 1: {
        PropertyMap map;
        map[L"earlier"] = L"gone";
        map.ParsePropertiesXml(text);
        Check(map == ExpectedProperties(doc));
        break;
    }
    default: {
        ForwardEntryList list;
        list.emplace_back();
        list.ParseForwardEntriesXml(text);
        Check(Same(list, ExpectedForwarding(doc)));
        break;
    }
    }
}

void DecodeMessage(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return;
    }
    const uint32_t callId = 1000 + data[0] % 16;
    VNetCallParams params;
    uint32_t index = 0;
    for (size_t pos = 1; pos < size; ++index) {
        const size_t length = data[pos++];
        const size_t take = length < size - pos ? length : size - pos;
        params.SetParam(index, data + pos, static_cast<uint32_t>(take));
        pos += take;
    }
    Sink sink;
    DispatchAdminMessage(callId, params, sink);
}

} // namespace

// The measurement of TinyXML's recursion must see every level, or the depth check proves
// nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::istringstream in("<a><b><c/></b></a>");
    TiXmlDocument doc;
    ResetXmlRecursion();
    in >> doc;
    const XmlRecursion reached = DeepestXmlRecursion();
    Check(reached.stream == 3 && reached.parse == 3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    Check(ReadDecimal(text.c_str()) == Strtol32(text.c_str()));
    if (data[0] < 3) {
        CheckXmlReader(data[0], text);
    } else {
        DecodeMessage(data + 1, size - 1);
    }
    return 0;
}
