// Seeded random peer input through the Windows build of the admin client: malformed XML
// for the three readers and malformed one-way messages for the connection's dispatcher.
// Nothing may crash, and the process's memory must stay bounded.
#include "admin/connection.h"

#include "admin/forwarding.h"
#include "admin/messages.h"
#include "admin/properties.h"
#include "admin/statistics.h"
#include "net/params.h"
#include "tests/admin/param_bytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <psapi.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// Reads the process's peak pagefile-backed commit. Because it is a peak, the difference taken
// after a run covers the highest point reached during it, not only what is still held at the end.
// A failed query is reported as a test failure and returns zero from the cleared counters.
SIZE_T PeakCommit()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)));
    return counters.PeakPagefileUsage;
}

// Peak memory may grow by this much over a whole run of inputs.
const SIZE_T kMemoryBound = 64 * 1024 * 1024;

// A generator of peer input driven by one seeded engine, so a given seed produces the same
// documents and messages on every run and a failing round can be reproduced. Every draw goes
// through Number, so adding or reordering a call shifts all later values.
class RandomInput
{
public:
    explicit RandomInput(unsigned seed) : m_random(seed) {}

    // Inclusive at both ends, so Number(0, 2) yields 0, 1 or 2. A new distribution is made per
    // call, so the engine is the only state.
    int Number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // A document of the kind a reader expects, then broken in a few random ways.
    std::string Xml()
    {
        // Each starting document is well formed for one of the readers and has entities,
        // multi-byte text or an entry with only some attributes, so the damage often lands near
        // the parts a reader has to decode.
        static const char* const documents[] = {
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><statistics><entry service=\"s\" "
            "serviceuiname=\"Gr\xC3\xBC"
            "\xC3\x9F"
            "e\" servicestate=\"3\" active=\"1\" count=\"2\" licenses=\"5\"/><entry "
            "serviceuiname=\"b\"/></statistics>",
            "<properties><prop key=\"a\" value=\"&amp;1\"/><prop key='b' value='2'/></properties>",
            "<forwardentries><forwardentry forwardmode=\"1\" forwardcontroller=\"2\" destination=\"100\" "
            "delay=\"5\">"
            "<callerids><callerid number=\"123\"/><callerid number=\"\xC3\xA4\"/></callerids></forwardentry>"
            "</forwardentries>",
        };
        std::string text = documents[Number(0, 2)];
        // Between one and six damages are applied in turn, each to the result of the one before,
        // so a later change can fall inside an earlier insert.
        const int changes = Number(1, 6);
        for (int i = 0; i < changes; ++i) {
            Mutate(text);
        }
        return text;
    }

    // One parameter entry of any shape the peer might send.
    std::string Entry()
    {
        // Boundary values such as zero, minus one and both int extremes. In cases 1 and 2, three
        // draws in four take one of these and the fourth draws any int.
        static const int32_t numbers[] = {0, 1, 2, 3, -1, 16, 256, INT_MAX, INT_MIN, 0x7FFF, 1000000};
        // Eight outcomes. Cases 1 and 2 share the integer shape, and cases 6 and 7 fall to
        // default, so integers and short raw byte strings each come up a quarter of the time.
        switch (Number(0, 7)) {
        case 0:
            return std::string();
        case 1:
        case 2:
            return IntBytes(Number(0, 3) == 0 ? Number(INT_MIN, INT_MAX) : numbers[Number(0, 10)]);
        case 3: {
            std::wstring text;
            const int length = Number(0, 300);
            for (int i = 0; i < length; ++i) {
                // Up to 300 characters. A quarter of them are any non-zero UTF-16 unit, which can
                // be a lone surrogate, and the rest are printable ASCII.
                text += static_cast<wchar_t>(Number(0, 3) == 0 ? Number(1, 0xFFFF) : Number(0x20, 0x7E));
            }
            // Half the strings lack the two-byte terminator. One in five then gets a stray byte,
            // leaving an odd length that is not made of whole UTF-16 units.
            std::string bytes = WideBytes(text, Number(0, 1) == 0);
            if (Number(0, 4) == 0) {
                bytes += static_cast<char>(Number(0, 255));
            }
            return bytes;
        }
        case 4:
            // A damaged document, followed half the time by one NUL as a narrow string would carry
            // it.
            return Xml() + std::string(Number(0, 1), '\0');
        case 5:
            return Bytes(16);
        default:
            return Bytes(Number(1, 40));
        }
    }

    // Twelve draws in thirteen give an id from 1000 to 1012, the range the counting client's
    // handler names come from, and the rest take any non-negative int. A count of 0 sends a
    // message with no parameters at all.
    void Message(uint32_t& callId, VNetCallParams& params)
    {
        callId = Number(0, 12) == 0 ? static_cast<uint32_t>(Number(0, INT_MAX)) : 1000 + Number(0, 12);
        const int count = Number(0, 40);
        for (int i = 0; i < count; ++i) {
            const std::string entry = Entry();
            params.SetParam(i, entry.data(), static_cast<uint32_t>(entry.size()));
        }
    }

private:
    std::string Bytes(int length)
    {
        std::string bytes;
        for (int i = 0; i < length; ++i) {
            bytes += static_cast<char>(Number(0, 255));
        }
        return bytes;
    }

    // Applies one of six kinds of damage at a position from 0 up to the length itself, so inserts
    // can also append at the end.
    void Mutate(std::string& text)
    {
        // Fragments that open or close tags, entities, comments, CDATA and declarations, plus high
        // bytes outside any complete sequence, so a reader meets each of these half finished.
        static const char* const pieces[] = {"<",    ">",         "/>",       "</",
                                             "\"",   "'",         "=",        "&",
                                             "&#x",  "&#",        ";",        "<!--",
                                             "-->",  "<![CDATA[", "]]>",      "<?xml version='1.0'?>",
                                             "\xF0", "\xC3",      "\xE2\x82", "\xEF\xBB\xBF",
                                             "\xFF", " ",         "<entry",   "<prop",
                                             "</n>"};
        const size_t at = text.empty() ? 0 : static_cast<size_t>(Number(0, static_cast<int>(text.size())));
        switch (Number(0, 5)) {
        case 0:
            text.insert(at, pieces[Number(0, static_cast<int>(sizeof(pieces) / sizeof(pieces[0])) - 1)]);
            break;
        case 1:
            // erase clamps the count to what follows at, so near the end it just shortens the
            // text.
            text.erase(at, Number(1, 20));
            break;
        case 2:
            // Cuts the text at that point, which can leave a tag, a quoted value or a multi-byte
            // character open.
            text.resize(at);
            break;
        case 3:
            // Overwrites one byte with any non-NUL value. A position equal to the length is moved
            // to the first byte.
            text[at < text.size() ? at : 0] = static_cast<char>(Number(1, 255));
            break;
        case 4: {
            // Deep nesting, near and beyond the limit, in the ways TinyXML nests.
            static const char* const openers[] = {"<n>", "<a x=\"/>\">", "<a>\xE0</a>", "<![CDATA[<n>"};
            const char* opener = openers[Number(0, 3)];
            std::string burst;
            // Each burst is 200 to 300 openers, none of them closed, so the text nests far past
            // its original shape.
            const int depth = Number(200, 300);
            for (int i = 0; i < depth; ++i) {
                burst += opener;
            }
            text.insert(at, burst);
            break;
        }
        default:
            // Copies up to 40 characters taken from half way to the position, which repeats
            // existing tags and attributes. substr stops at the end of the text.
            text.insert(at, text.substr(at / 2, Number(0, 40)));
            break;
        }
    }

    std::mt19937 m_random;
};

// Each text goes through all three readers, so two of them always get a document of another kind.
// The entry total only shows that some damaged texts still parse.
TEST(RandomPeerInput, XmlReadersSurviveMalformedText)
{
    RandomInput input(20240611);
    const SIZE_T peakBefore = PeakCommit();
    size_t entries = 0;
    // Fresh containers each round keep anything left over from one text out of the next.
    for (int round = 0; round < 20000; ++round) {
        const std::string text = input.Xml();
        ServiceStatList statistics;
        statistics.ParseStatisticsXml(text);
        PropertyMap properties;
        properties.ParsePropertiesXml(text);
        ForwardEntryList forwarding;
        forwarding.ParseForwardEntriesXml(text);
        entries += statistics.size() + properties.size() + forwarding.size();
    }
    // Some texts survive their damage well enough to be read.
    EXPECT_GT(entries, 0u);
    // Measured over all rounds, so a reader that keeps a little memory per text shows up here even
    // when no single parse is large.
    EXPECT_LT(PeakCommit() - peakBefore, kMemoryBound);
}

// Counts the records the dispatcher hands out.
class CountingClient : public VUserManagerConnection
{
public:
    // Each handler adds one for its record plus one for each text it carries, so records also
    // counts the list entries the dispatcher built.
    void OnDumpClient(int, VConClientInfo*) override { ++records; }
    // The increment is always followed by a true answer while the counter is above zero.
    bool OnDumpLine(LineRecord*) override { return ++records > 0; }
    void OnMessage1004(LineRecord*) override { ++records; }
    void OnMessage1006(Message1006Record* record) override { records += 1 + record->textList.size(); }
    void OnUserMessage1008(UserRecord* record) override { records += 1 + record->textList.size(); }
    void OnUserMessage1009(UserRecord* record) override { records += 1 + record->textList.size(); }
    void OnUserMessage1011(UserRecord* record) override { records += 1 + record->textList.size(); }

    size_t records = 0;
};

// Every message goes through OnCall of the same client, so anything the connection keeps between
// calls carries over from round to round.
TEST(RandomPeerInput, DispatcherSurvivesMalformedMessages)
{
    RandomInput input(19);
    CountingClient* client = new CountingClient;
    const SIZE_T peakBefore = PeakCommit();
    for (int round = 0; round < 20000; ++round) {
        uint32_t callId = 0;
        VNetCallParams params;
        input.Message(callId, params);
        client->OnCall(callId, params);
    }
    // Shows that at least some random messages were well formed enough to reach a handler.
    EXPECT_GT(client->records, 0u);
    EXPECT_LT(PeakCommit() - peakBefore, kMemoryBound);
    Release(client);
}

} // namespace
