// Peer input of the admin client: the three XML readers, and the decoding of one-way
// messages into their records. For XML the nesting probe's verdict is also held against
// what TinyXML really does with the text.
//
// Input: one selector byte. Selectors 0 to 2 pass the rest as the statistics, properties
// or forwarding text. Any other selector makes a one-way message: the next byte picks its
// callId (1000 + byte % 16), then come parameters, each a length byte and that many bytes
// (a length of 0 leaves the entry absent).

#include "admin/forwarding.h"
#include "admin/messages.h"
#include "admin/properties.h"
#include "admin/statistics.h"
#include "net/params.h"
#include "settings/xml_probe.h"
#include "tests/support/xml_oracle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

void CheckProbe(const std::string& text)
{
    const std::string cut(text.c_str());
    const XmlProbeResult probe = ProbeXml(cut.data(), cut.size(), kMaxXmlDepth);
    if (!probe.safe) {
        return;
    }
    const XmlOracle oracle = RunTinyXml(cut);
    Check(oracle.streamed == probe.streamed);
    Check(oracle.depth <= probe.depth && probe.depth <= kMaxXmlDepth);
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] < 3) {
        CheckProbe(text);
    }
    switch (data[0]) {
    case 0: {
        ServiceStatList list;
        list.ParseStatisticsXml(text);
        break;
    }
    case 1: {
        PropertyMap map;
        map.ParsePropertiesXml(text);
        break;
    }
    case 2: {
        ForwardEntryList list;
        list.ParseForwardEntriesXml(text);
        break;
    }
    default:
        DecodeMessage(data + 1, size - 1);
        break;
    }
    return 0;
}
