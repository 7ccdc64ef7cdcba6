// Decoding of the server's one-way messages into their records.
#include "admin/messages.h"

#include "tests/admin/param_bytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Stands in for the admin connection: records which operation ran and keeps a copy of
// the record it was given.
struct Recorder
{
    // Each dispatched operation appends one entry, so the tests compare both which operations ran
    // and their order.
    std::vector<std::string> calls;
    LineRecord line;
    VConClientInfo client;
    UserRecord user;
    Message1006Record message1006;

    void OnDumpBegin(int type) { calls.push_back("DumpBegin " + std::to_string(type)); }
    void OnDumpEnd(int type) { calls.push_back("DumpEnd " + std::to_string(type)); }
    void OnDumpClient(int type, VConClientInfo* record)
    {
        calls.push_back("DumpClient " + std::to_string(type));
        client = *record;
    }
    // The false return is fixed for every call; the tests here check only the recorded call and
    // the copied line.
    bool OnDumpLine(LineRecord* record)
    {
        calls.push_back("DumpLine");
        line = *record;
        return false;
    }
    void OnMessage1002(int first, int second)
    {
        calls.push_back("1002 " + std::to_string(first) + " " + std::to_string(second));
    }
    void OnMessage1004(LineRecord* record)
    {
        calls.push_back("1004");
        line = *record;
    }
    void OnMessage1006(Message1006Record* record)
    {
        calls.push_back("1006");
        message1006 = *record;
    }
    void OnMessage1007() { calls.push_back("1007"); }
    void OnUserMessage1008(UserRecord* record) { User("1008", *record); }
    void OnUserMessage1009(UserRecord* record) { User("1009", *record); }
    void OnUserMessage1011(UserRecord* record) { User("1011", *record); }

    // Shared by the three user message operations, which differ only in the name they log.
    void User(const char* name, const UserRecord& record)
    {
        calls.push_back(name);
        user = record;
    }
};

// Turns raw byte entries into call parameters with FillParams, dispatches them to a fresh
// Recorder, and returns it with its log and copied records.
Recorder Dispatch(uint32_t callId, const std::vector<std::string>& entries)
{
    VNetCallParams params;
    FillParams(params, entries);
    Recorder recorder;
    DispatchAdminMessage(callId, params, recorder);
    return recorder;
}

using Calls = std::vector<std::string>;

TEST(OneWayMessages, DumpPhasesCallTheirOperations)
{
    // DumpBegin and DumpEnd pass the type through. A DumpEntry with DumpTypeLines goes to
    // OnDumpLine, while any other type, including 0, -1 and 4, goes to OnDumpClient. Unknown
    // phases such as 7 and -1 call nothing.
    const struct
    {
        int32_t phase;
        int32_t type;
        Calls calls;
    } cases[] = {
        {DumpBegin, 5, {"DumpBegin 5"}},
        {DumpEnd, 5, {"DumpEnd 5"}},
        {DumpEntry, DumpTypeLines, {"DumpLine"}},
        {DumpEntry, 0, {"DumpClient 0"}},
        {DumpEntry, -1, {"DumpClient -1"}},
        {DumpEntry, 4, {"DumpClient 4"}},
        {7, 5, {}},
        {-1, DumpTypeLines, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.phase) + "/" + std::to_string(c.type));
        EXPECT_EQ(Dispatch(MsgDump, {IntBytes(c.phase), IntBytes(c.type)}).calls, c.calls);
    }
    // A phase that is not exactly 4 bytes reads as 0, DumpBegin.
    EXPECT_EQ(Dispatch(MsgDump, {std::string("\x01\x00", 2), IntBytes(9)}).calls, Calls{"DumpBegin 9"});
    // With no parameters at all, both phase and type read as 0, so the result is DumpBegin with
    // type 0.
    EXPECT_EQ(Dispatch(MsgDump, {}).calls, Calls{"DumpBegin 0"});
}

TEST(OneWayMessages, ClientDumpEntryFillsTheClientRecordCuttingTexts)
{
    // The 150-character name is cut to 99 and the 30-character version to 19. "peer" followed by a
    // stray byte still reads as "peer". A text with an embedded null reads only up to it, and the
    // 3-byte integer reads as 0.
    const Recorder r = Dispatch(MsgDump, {
                                             IntBytes(DumpEntry),
                                             IntBytes(1),
                                             WideBytes(std::wstring(150, L'n')),
                                             WideBytes(L"login", false),
                                             WideBytes(std::wstring(30, L'v')),
                                             WideBytes(L"peer", false) + "\x41",
                                             IntBytes(0x1234),
                                             WideBytes(L"seven"),
                                             WideBytes(std::wstring(L"eight\0hidden", 12)),
                                             IntBytes(-9),
                                             std::string("\x0A\x00\x00", 3),
                                             IntBytes(11),
                                             WideBytes(std::wstring(99, L't')),
                                         });
    ASSERT_EQ(r.calls, Calls{"DumpClient 1"});
    EXPECT_EQ(std::wstring(r.client.name), std::wstring(99, L'n'));
    EXPECT_EQ(std::wstring(r.client.login), L"login");
    EXPECT_EQ(std::wstring(r.client.version), std::wstring(19, L'v'));
    EXPECT_EQ(std::wstring(r.client.peer), L"peer");
    EXPECT_EQ(r.client.features, 0x1234);
    EXPECT_EQ(std::wstring(r.client.param7), L"seven");
    EXPECT_EQ(std::wstring(r.client.param8), L"eight");
    EXPECT_EQ(r.client.param9, -9);
    EXPECT_EQ(r.client.param10, 0);
    EXPECT_EQ(r.client.param11, 11);
    EXPECT_EQ(std::wstring(r.client.param12), std::wstring(99, L't'));
}

// With only phase and type supplied, every text field comes out empty and every integer field 0.
TEST(OneWayMessages, ClientDumpEntryWithoutParametersIsEmpty)
{
    const Recorder r = Dispatch(MsgDump, {IntBytes(DumpEntry), IntBytes(2)});
    ASSERT_EQ(r.calls, Calls{"DumpClient 2"});
    for (const wchar_t* text : {r.client.name, r.client.login, r.client.peer, r.client.version,
                                r.client.param7, r.client.param8, r.client.param12}) {
        EXPECT_EQ(std::wstring(text), L"");
    }
    EXPECT_EQ(r.client.features, 0);
    EXPECT_EQ(r.client.param9, 0);
    EXPECT_EQ(r.client.param10, 0);
    EXPECT_EQ(r.client.param11, 0);
}

// A line record takes an identifier text, whose valid flag is false when the text is absent or
// empty, and then two integers that default to 0. The 300-character identifier in the line message
// is kept whole, unlike the cut client texts.
TEST(OneWayMessages, LineRecordsTakeTheirIdentifierAndTwoIntegers)
{
    const struct
    {
        const char* name;
        uint32_t callId;
        std::vector<std::string> entries;
        const char* call;
        std::wstring id;
        bool valid;
        int32_t value1;
        int32_t value2;
    } cases[] = {
        {"dump line",
         MsgDump,
         {IntBytes(DumpEntry), IntBytes(DumpTypeLines), WideBytes(L"line 1"), IntBytes(7), IntBytes(8)},
         "DumpLine",
         L"line 1",
         true,
         7,
         8},
        {"dump line without text",
         MsgDump,
         {IntBytes(DumpEntry), IntBytes(DumpTypeLines), "", IntBytes(7)},
         "DumpLine",
         L"",
         false,
         7,
         0},
        {"dump line with an empty text",
         MsgDump,
         {IntBytes(DumpEntry), IntBytes(DumpTypeLines), WideBytes(L"")},
         "DumpLine",
         L"",
         false,
         0,
         0},
        {"line message",
         MsgLine,
         {WideBytes(std::wstring(300, L'x'), false), IntBytes(-1), IntBytes(2)},
         "1004",
         std::wstring(300, L'x'),
         true,
         -1,
         2},
        {"line message without parameters", MsgLine, {}, "1004", L"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Recorder r = Dispatch(c.callId, c.entries);
        ASSERT_EQ(r.calls, Calls{c.call});
        EXPECT_EQ(r.line.id.id, c.id);
        EXPECT_EQ(r.line.id.valid, c.valid);
        EXPECT_EQ(r.line.value1, c.value1);
        EXPECT_EQ(r.line.value2, c.value2);
    }
}

// Assigning from a valid identifier copies both text and flag. Assigning from an invalid one
// empties the target's text even though the source still holds "stale". Self-assignment leaves the
// identifier unchanged.
TEST(OneWayMessages, LineIdentifierAssignmentFollowsTheSourcesValidity)
{
    VCtiLineID valid(L"abc");
    VCtiLineID target(L"old");
    target = valid;
    EXPECT_EQ(target.id, L"abc");
    EXPECT_TRUE(target.valid);

    VCtiLineID invalid;
    invalid.id = L"stale";
    target = invalid;
    EXPECT_EQ(target.id, L"");
    EXPECT_FALSE(target.valid);

    VCtiLineID& self = valid;
    valid = self;
    EXPECT_EQ(valid.id, L"abc");
    EXPECT_TRUE(valid.valid);
}

TEST(OneWayMessages, IgnoredIdsCallNothing)
{
    // These ids, including neighbours of handled ids such as 1003, 1005, 1010 and 1012, produce no
    // call even when parameters are present.
    for (uint32_t callId : {1003u, 1005u, 1010u, 42u, 0u, 1000u, 1012u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(callId);
        EXPECT_TRUE(Dispatch(callId, {IntBytes(0), IntBytes(1), WideBytes(L"x")}).calls.empty());
    }
}

TEST(OneWayMessages, SimpleMessages)
{
    EXPECT_EQ(Dispatch(Msg1002, {IntBytes(3), IntBytes(-4)}).calls, Calls{"1002 3 -4"});
    // An 8-byte and a 3-byte parameter both read as 0: only a parameter of exactly 4 bytes yields
    // an integer.
    EXPECT_EQ(Dispatch(Msg1002, {std::string(8, '\x01'), std::string(3, '\x01')}).calls, Calls{"1002 0 0"});
    // Message 1007 calls its operation without passing any value, so the extra parameter is
    // ignored.
    EXPECT_EQ(Dispatch(Msg1007, {IntBytes(3)}).calls, Calls{"1007"});
}

// Builds a full 27-parameter user message. Each integer at index i holds 100 + i, and the texts
// name their index. Indexes 13 and 15 carry forward-entry XML, 18 carries properties XML, and 24
// is a text count of 2 followed by two texts.
std::vector<std::string> FullUserMessage()
{
    std::vector<std::string> e(27);
    e[0] = IntBytes(100);
    e[1] = IntBytes(101);
    e[2] = IntBytes(102);
    e[3] = IntBytes(103);
    e[4] = WideBytes(L"four");
    e[5] = IntBytes(105);
    e[6] = WideBytes(std::wstring(120, L's'));
    e[7] = IntBytes(107);
    e[8] = WideBytes(L"eight");
    e[9] = WideBytes(L"nine");
    e[10] = WideBytes(L"ten");
    e[11] = WideBytes(L"eleven");
    e[12] = IntBytes(112);
    e[13] = NarrowBytes(
        "<forwardentries><forwardentry forwardmode=\"1\" forwardcontroller=\"2\" destination=\"d1\" "
        "delay=\"3\"/></forwardentries>");
    e[14] = IntBytes(114);
    e[15] = NarrowBytes(
        "<forwardentries><forwardentry forwardmode=\"4\" forwardcontroller=\"5\" destination=\"d2\" "
        "delay=\"6\"/></forwardentries>");
    e[16] = IntBytes(116);
    e[17] = WideBytes(L"seventeen");
    e[18] = NarrowBytes("<properties><prop key=\"k\" value=\"v\"/></properties>");
    e[19] = IntBytes(119);
    e[20] = WideBytes(L"twenty");
    e[21] = WideBytes(L"twenty-one");
    e[22] = IntBytes(122);
    e[23] = IntBytes(123);
    e[24] = IntBytes(2);
    e[25] = WideBytes(L"first");
    e[26] = WideBytes(L"second");
    return e;
}

TEST(OneWayMessages, UserMessagesFillTheUserRecord)
{
    // All three user message ids decode the same layout. The 120-character param6 is cut to 99,
    // and parameter 2 (102) has no field checked here.
    for (uint32_t callId : {1008u, 1009u, 1011u}) {
        SCOPED_TRACE(callId);
        const Recorder r = Dispatch(callId, FullUserMessage());
        ASSERT_EQ(r.calls, Calls{std::to_string(callId)});
        const UserRecord& u = r.user;
        EXPECT_EQ(u.param0, 100);
        EXPECT_EQ(u.param1, 101);
        EXPECT_EQ(u.param3, 103);
        EXPECT_EQ(std::wstring(u.param4), L"four");
        EXPECT_EQ(u.param5, 105);
        EXPECT_EQ(std::wstring(u.param6), std::wstring(99, L's'));
        EXPECT_EQ(u.param7, 107);
        EXPECT_EQ(std::wstring(u.param8), L"eight");
        EXPECT_EQ(std::wstring(u.param9), L"nine");
        EXPECT_EQ(std::wstring(u.param10), L"ten");
        EXPECT_EQ(std::wstring(u.param11), L"eleven");
        EXPECT_EQ(u.param12, 112);
        ASSERT_EQ(u.forwardList1.size(), 1u);
        EXPECT_EQ(std::wstring(u.forwardList1.front().destination), L"d1");
        EXPECT_EQ(u.param14, 114);
        ASSERT_EQ(u.forwardList2.size(), 1u);
        EXPECT_EQ(std::wstring(u.forwardList2.front().destination), L"d2");
        EXPECT_EQ(u.forwardList2.front().controller, 5);
        EXPECT_EQ(u.param16, 116);
        EXPECT_EQ(std::wstring(u.param17), L"seventeen");
        EXPECT_EQ(u.properties.at(L"k"), L"v");
        EXPECT_EQ(u.param19, 119);
        EXPECT_EQ(std::wstring(u.param20), L"twenty");
        EXPECT_EQ(std::wstring(u.param21), L"twenty-one");
        EXPECT_EQ(u.param22, 122);
        EXPECT_EQ(u.param23, 123);
        EXPECT_EQ(u.textList, (std::list<std::wstring>{L"first", L"second"}));
    }
}

// With only two parameters, every field that has a parameter is cleared to 0 or empty. This
// includes param1, param7 and param6, whose fresh defaults are 1, -1 and "Default", as checked at
// the end.
TEST(OneWayMessages, UserMessageWithOnlyTwoParametersClearsWhatHasAParameter)
{
    const Recorder r = Dispatch(MsgUser1008, {IntBytes(5), IntBytes(6)});
    const UserRecord& u = r.user;
    EXPECT_EQ(u.param0, 5);
    EXPECT_EQ(u.param1, 6);
    EXPECT_EQ(std::wstring(u.param6), L"");
    EXPECT_EQ(u.param7, 0);
    EXPECT_EQ(u.param3 | u.param5 | u.param12 | u.param14 | u.param16 | u.param19 | u.param22 | u.param23, 0);
    for (const wchar_t* text :
         {u.param4, u.param8, u.param9, u.param10, u.param11, u.param17, u.param20, u.param21}) {
        EXPECT_EQ(std::wstring(text), L"");
    }
    EXPECT_TRUE(u.forwardList1.empty() && u.forwardList2.empty() && u.properties.empty() &&
                u.textList.empty());
    // Fields without a parameter keep their initial values.
    EXPECT_EQ(u.reservedInt1 | u.reservedInt2 | u.reservedInt3 | u.reservedInt4 | u.reservedInt5 |
                  u.reservedInt6,
              0);
    EXPECT_EQ(std::wstring(u.reservedText1) + u.reservedText2, L"");
    EXPECT_FALSE(u.reservedFlag1 || u.reservedFlag2);
    EXPECT_TRUE(u.featureCodes.entries.empty());
    EXPECT_EQ(u.featureCodes.listTag, "FeatureCodes");
    EXPECT_EQ(u.featureCodes.itemTag, "FeatureCode");

    // A default-constructed record shows the initial values that decoding overrides.
    const UserRecord fresh;
    EXPECT_EQ(fresh.param1, 1);
    EXPECT_EQ(fresh.param7, -1);
    EXPECT_EQ(std::wstring(fresh.param6), L"Default");
}

// Every field of a user record, the reserved ones included, as one text: two records
// compare whole.
std::wstring Describe(const UserRecord& u)
{
    // Integers, texts, flags, the feature-code count, the properties, both forward lists with
    // every entry field and caller id, and the text list are all written in a fixed order with
    // separators. Equal texts therefore mean equal records.
    std::wostringstream out;
    for (int32_t value : {u.param0, u.param22, u.param1, u.param16, u.param3, u.param5, u.reservedInt1,
                          u.param19, u.reservedInt2, u.reservedInt3, u.reservedInt4, u.reservedInt5,
                          u.param23, u.param7, u.reservedInt6, u.param12, u.param14}) {
        out << value << L'|';
    }
    for (const wchar_t* text : {u.param4, u.param6, u.reservedText1, u.param8, u.param9, u.param10, u.param11,
                                u.param17, u.param20, u.reservedText2, u.param21}) {
        out << text << L'|';
    }
    out << u.reservedFlag1 << u.reservedFlag2 << u.featureCodes.entries.size() << L'|';
    for (const auto& property : u.properties) {
        out << property.first << L'=' << property.second << L'|';
    }
    for (const ForwardEntryList* list : {&u.forwardList1, &u.forwardList2}) {
        for (const ForwardEntry& entry : *list) {
            out << entry.index << L',' << entry.controller << L',' << entry.mode << L',' << entry.spare
                << L',' << entry.delay << L',' << entry.destination;
            for (const std::wstring& number : entry.callerIds) {
                out << L',' << number;
            }
            out << L'|';
        }
        out << L'/';
    }
    for (const std::wstring& text : u.textList) {
        out << text << L'|';
    }
    return out.str();
}

// Parameter 2 being absent, a text or the integer -7 gives a record identical to the reference.
// Nothing visible in the record depends on that parameter.
TEST(OneWayMessages, UserMessageParameterTwoChangesNothing)
{
    std::vector<std::string> without = FullUserMessage();
    without[2].clear();
    std::vector<std::string> text = FullUserMessage();
    text[2] = WideBytes(L"anything at all");
    std::vector<std::string> number = FullUserMessage();
    number[2] = IntBytes(-7);
    const std::wstring reference = Describe(Dispatch(MsgUser1009, FullUserMessage()).user);
    for (const auto& entries : {without, text, number}) {
        EXPECT_EQ(Describe(Dispatch(MsgUser1009, entries).user), reference);
    }
}

// An empty message still overwrites the defaults: param1 and param7 become 0 and param6 becomes
// empty.
TEST(OneWayMessages, UserMessageWithoutParametersGivesZeroEvenAgainstTheInitialValue)
{
    const Recorder r = Dispatch(MsgUser1011, {});
    EXPECT_EQ(r.user.param1, 0);
    EXPECT_EQ(r.user.param7, 0);
    EXPECT_EQ(std::wstring(r.user.param6), L"");
}

// The text count at index 24 is read as unsigned, so -1 means 2^32 - 1. Reading stops when the
// count is reached or the parameters run out, whichever comes first. A count of 0 reads nothing,
// and an absent text in between becomes an empty string in the list.
TEST(OneWayMessages, UserTextListStopsAtTheLastParameter)
{
    const struct
    {
        const char* name;
        int32_t count;
        std::vector<std::string> texts;
        std::list<std::wstring> expected;
    } cases[] = {
        {"two texts", 2, {WideBytes(L"a"), WideBytes(L"b")}, {L"a", L"b"}},
        {"count 0", 0, {WideBytes(L"a")}, {}},
        {"absent text in between", 3, {WideBytes(L"a"), "", WideBytes(L"c", false)}, {L"a", L"", L"c"}},
        {"fewer texts than counted", 5, {WideBytes(L"a"), WideBytes(L"b")}, {L"a", L"b"}},
        {"count 2^32 - 1", -1, {WideBytes(L"a"), WideBytes(L"b")}, {L"a", L"b"}},
        {"count 2^31", INT32_MIN, {}, {}},
        {"only one of two", 1, {WideBytes(L"a"), WideBytes(L"b")}, {L"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Twenty-four empty entries pad the message so the count lands at index 24.
        std::vector<std::string> entries(24);
        entries.push_back(IntBytes(c.count));
        entries.insert(entries.end(), c.texts.begin(), c.texts.end());
        EXPECT_EQ(Dispatch(MsgUser1011, entries).user.textList, c.expected);
    }
}

// An unterminated entry, 300 leading '<' and 300 unclosed nested entries each leave only their own
// list empty. The fields around them and the text list still decode.
TEST(OneWayMessages, MalformedXmlLeavesOnlyItsListEmpty)
{
    std::vector<std::string> entries = FullUserMessage();
    entries[13] = NarrowBytes("<forwardentries><forwardentry");
    entries[18] = NarrowBytes(std::string(300, '<') + "properties>");
    std::string deep = "<forwardentries>";
    for (int i = 0; i < 300; ++i) {
        deep += "<forwardentry forwardmode=\"1\" forwardcontroller=\"1\" destination=\"x\" delay=\"1\">";
    }
    entries[15] = NarrowBytes(deep);
    const UserRecord& u = Dispatch(MsgUser1008, entries).user;
    EXPECT_TRUE(u.forwardList1.empty());
    EXPECT_TRUE(u.forwardList2.empty());
    EXPECT_TRUE(u.properties.empty());
    EXPECT_EQ(u.param14, 114);
    EXPECT_EQ(std::wstring(u.param17), L"seventeen");
    EXPECT_EQ(u.textList.size(), 2u);
}

// Fills size bytes counting up from first, wrapping through the char cast; for example,
// Block(0x10, 16) gives 0x10 through 0x1F.
std::string Block(unsigned char first, size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(first + i);
    }
    return bytes;
}

TEST(OneWayMessages, Message1006ReadsItsParametersInSequence)
{
    // The layout is: text, text, 16-byte block, text, 16-byte block, two integers, and then a pair
    // count. Each pair is preceded by a kind of 2 and read as key and value, with an absent value
    // becoming empty. A text count and its texts follow, then one trailing text.
    const Recorder r = Dispatch(Msg1006, {
                                             WideBytes(L"zero"),
                                             WideBytes(L"one"),
                                             Block(0x10, 16),
                                             WideBytes(L"three"),
                                             Block(0x40, 16),
                                             IntBytes(5),
                                             IntBytes(6),
                                             IntBytes(2),
                                             IntBytes(2),
                                             WideBytes(L"k1"),
                                             WideBytes(L"v1"),
                                             IntBytes(2),
                                             WideBytes(L"k2"),
                                             "",
                                             IntBytes(2),
                                             WideBytes(L"t1"),
                                             WideBytes(L"t2"),
                                             WideBytes(L"trailing"),
                                         });
    ASSERT_EQ(r.calls, Calls{"1006"});
    const Message1006Record& m = r.message1006;
    EXPECT_EQ(m.param0, L"zero");
    EXPECT_EQ(m.param1, L"one");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.block2), 16), Block(0x10, 16));
    EXPECT_EQ(m.param3, L"three");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.block4), 16), Block(0x40, 16));
    EXPECT_EQ(m.param5, 5);
    EXPECT_EQ(m.param6, 6);
    using Pairs = std::list<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(m.pairList, (Pairs{{L"k1", L"v1"}, {L"k2", L""}}));
    EXPECT_EQ(m.textList, (std::list<std::wstring>{L"t1", L"t2"}));
    EXPECT_EQ(m.trailingText, L"trailing");
    EXPECT_EQ(m.reservedText, L"");
}

TEST(OneWayMessages, Message1006EdgeCases)
{
    // The 8- and 17-byte blocks are not exactly 16 bytes, so both blocks stay zeroed. The 2-byte
    // param6 reads as 0.
    const std::vector<std::string> fixed = {WideBytes(L"a"),    WideBytes(L"b"), Block(1, 8),
                                            WideBytes(L"c"),    Block(1, 17),    IntBytes(5),
                                            std::string(2, 'x')};
    using Pairs = std::list<std::pair<std::wstring, std::wstring>>;
    const struct
    {
        const char* name;
        std::vector<std::string> rest;
        Pairs pairs;
        std::list<std::wstring> texts;
        std::wstring trailing;
    } cases[] = {
        // The kind 1 ends the pairs and is consumed; the count comes from the parameter after it.
        {"second kind is 1",
         {IntBytes(3), IntBytes(2), WideBytes(L"k"), WideBytes(L"v"), IntBytes(1), IntBytes(1),
          WideBytes(L"t"), WideBytes(L"end")},
         {{L"k", L"v"}},
         {L"t"},
         L"end"},
        {"pair count 2^32 - 1",
         {IntBytes(-1), IntBytes(2), WideBytes(L"k"), WideBytes(L"v")},
         {{L"k", L"v"}},
         {},
         L""},
        {"text count 2^32 - 1",
         {IntBytes(0), IntBytes(-1), WideBytes(L"t1"), WideBytes(L"t2")},
         {},
         {L"t1", L"t2"},
         L""},
        {"counts without parameters", {}, {}, {}, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> entries = fixed;
        entries.insert(entries.end(), c.rest.begin(), c.rest.end());
        const Message1006Record& m = Dispatch(Msg1006, entries).message1006;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.block2), 16), std::string(16, '\0'));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.block4), 16), std::string(16, '\0'));
        EXPECT_EQ(m.param5, 5);
        EXPECT_EQ(m.param6, 0);
        EXPECT_EQ(m.pairList, c.pairs);
        EXPECT_EQ(m.textList, c.texts);
        EXPECT_EQ(m.trailingText, c.trailing);
    }
}

TEST(OneWayMessages, Message1006LeavesTheIndexAfterWhatItRead)
{
    // Reading starts at index 1, so entry 0 is skipped. Absent parameters at 3 through 7 fill
    // those fields with empty or zero values. Pair count 1 is followed by kind 2 and one pair,
    // then text count 1, one text and the tail. That consumes indexes 1 through 14.
    VNetCallParams params;
    FillParams(params, {"", WideBytes(L"p"), WideBytes(L"q"), "", "", "", "", "", IntBytes(1), IntBytes(2),
                        WideBytes(L"k"), WideBytes(L"v"), IntBytes(1), WideBytes(L"t"), WideBytes(L"tail")});
    Message1006Record record;
    uint32_t index = 1;
    record.ReadFromParams(index, params);
    // The index is left just past the last parameter read: starting at 1 and reading 14 parameters
    // gives 15.
    EXPECT_EQ(index, 15u);
    EXPECT_EQ(record.param0, L"p");
    EXPECT_EQ(record.trailingText, L"tail");
}

} // namespace
