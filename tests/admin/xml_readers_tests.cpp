// The readers of the statistics, properties and forwarding documents.
#include "admin/forwarding.h"
#include "admin/properties.h"
#include "admin/statistics.h"
#include "net/params.h"
#include "settings/xml_probe.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Wraps inner in depth pairs of n tags from the inside out, so Nested(2, "x") gives
// <n><n>x</n></n>. Its depth adds to that of whatever encloses it.
std::string Nested(int depth, const std::string& inner)
{
    std::string text = inner;
    for (int i = 0; i < depth; ++i) {
        text = "<n>" + text + "</n>";
    }
    return text;
}

// count attributes that no reader looks at.
std::string Attributes(int count)
{
    // Attributes(2) gives x0="" x1="". Each one has a leading space, so the result can follow an
    // element name directly.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += " x" + std::to_string(i) + "=\"\"";
    }
    return text;
}

// Collects the UI names in list order, so one comparison checks both the count and the order of
// the entries.
std::vector<std::wstring> Names(const ServiceStatList& list)
{
    std::vector<std::wstring> names;
    for (const ServiceStatEntry& entry : list) {
        names.push_back(entry.serviceuiname);
    }
    return names;
}

// Only direct entry children of statistics count. The other element is skipped, the entry nested
// in the first is not counted as a fifth, duplicates are kept, and an absent attribute leaves its
// field empty or zero.
TEST(StatisticsReader, KeepsDocumentOrderAndFillsPresentAttributes)
{
    ServiceStatList list;
    list.ParseStatisticsXml(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<statistics>"
        "<entry service=\"tapi\" serviceuiname=\"Gr\xC3\xBC\xC3\x9F"
        "e\" servicestate=\"4\" "
        "active=\"3\" count=\"12\" licenses=\"25\" extra=\"x\">ignored text<entry/></entry>"
        "<!-- comment --><other serviceuiname=\"skipped\"/>"
        "<entry serviceuiname=\"Only name\"/>"
        "<entry/>"
        "<entry serviceuiname=\"Only name\"/>"
        "</statistics>");
    ASSERT_EQ(list.size(), 4u);
    const ServiceStatEntry& first = list.front();
    EXPECT_EQ(first.service, L"tapi");
    EXPECT_EQ(first.serviceuiname, L"Gr\u00FC\u00DF"
                                   L"e");
    EXPECT_EQ(first.servicestate, 4);
    // active, count and licenses stay text, while servicestate is read as a number.
    EXPECT_EQ(first.active, L"3");
    EXPECT_EQ(first.count, L"12");
    EXPECT_EQ(first.licenses, L"25");
    const ServiceStatEntry& second = *std::next(list.begin());
    EXPECT_EQ(second.serviceuiname, L"Only name");
    EXPECT_EQ(second.service, L"");
    EXPECT_EQ(second.active, L"");
    EXPECT_EQ(second.count, L"");
    EXPECT_EQ(second.licenses, L"");
    EXPECT_EQ(second.servicestate, 0);
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"Gr\u00FC\u00DF"
                                                      L"e",
                                                      L"Only name", L"", L"Only name"}));
}

TEST(StatisticsReader, TextsWithoutStatisticsLeaveTheListAsItWas)
{
    // The rejected cases include nesting to kMaxXmlDepth inside statistics and entry, two levels
    // past the limit, a value cut inside a multi-byte character, and kMaxXmlAttributes unread
    // attributes on top of serviceuiname.
    const std::string cases[] = {
        "",
        "not xml",
        "<other><entry serviceuiname=\"x\"/></other>",
        // Only the first element is streamed in: a later root is never seen.
        "<other/><statistics><entry serviceuiname=\"x\"/></statistics>",
        "<statistics><entry serviceuiname=\"deep\">" + Nested(kMaxXmlDepth, "") + "</entry></statistics>",
        "<?xml version=\"1.0\"?><statistics><entry serviceuiname=\"\xF0",
        "<statistics><entry serviceuiname=\"wide\"" + Attributes(kMaxXmlAttributes) + "/></statistics>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        ServiceStatList list;
        // The list already holds one entry before each case, so a rejected text is seen to leave
        // it untouched rather than clear it.
        list.ParseStatisticsXml("<statistics><entry serviceuiname=\"kept\"/></statistics>");
        list.ParseStatisticsXml(text);
        EXPECT_EQ(Names(list), std::vector<std::wstring>{L"kept"});
    }
}

// The counterparts of the rejected cases. Statistics, entry and kMaxXmlDepth - 2 levels reach
// exactly kMaxXmlDepth, and serviceuiname plus kMaxXmlAttributes - 1 others make exactly
// kMaxXmlAttributes attributes. Both texts go to one list, which shows that a successful read
// appends.
TEST(StatisticsReader, NestingAndAttributesUpToTheirLimitsAreRead)
{
    ServiceStatList list;
    list.ParseStatisticsXml("<statistics><entry serviceuiname=\"deep\">" + Nested(kMaxXmlDepth - 2, "") +
                            "</entry></statistics>");
    list.ParseStatisticsXml("<statistics><entry serviceuiname=\"wide\"" + Attributes(kMaxXmlAttributes - 1) +
                            "/></statistics>");
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"deep", L"wide"}));
}

// Decimal and hex character references are decoded. servicestate takes leading digits (12abc gives
// 12, abc gives 0) and clamps 4294967296 to INT32_MAX. A four-byte sequence becomes two UTF-16
// units, and an invalid byte becomes U+FFFD.
TEST(StatisticsReader, ReadsNumbersEntitiesAndBrokenUtf8)
{
    const struct
    {
        const char* attributes;
        std::wstring service;
        int32_t state;
    } cases[] = {
        {"service=\"a&amp;b&lt;&#x41;&#66;&quot;\" servicestate=\"12abc\"", L"a&b<AB\"", 12},
        {"service='x' servicestate='abc'", L"x", 0},
        {"service=\"\" servicestate=\"-3\"", L"", -3},
        {"servicestate=\"4294967296\"", L"", INT32_MAX},
        {"service=\"\xF0\x9F\x98\x80\"", L"\xD83D\xDE00", 0},
        {"service=\"a\xFF"
         "b\"",
         L"a\xFFFD"
         L"b",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        ServiceStatList list;
        list.ParseStatisticsXml(std::string("<statistics><entry ") + c.attributes + "/></statistics>");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().service, c.service);
        EXPECT_EQ(list.front().servicestate, c.state);
    }
}

// Parameter 0 is present but not read. The reader goes by the length of parameter 1, and a reply
// without it adds nothing and clears nothing, so the two entries stay.
TEST(StatisticsReader, LoadFromReplyReadsParameterOne)
{
    const std::string xml =
        "<statistics><entry serviceuiname=\"one\"/><entry serviceuiname=\"two\"/></statistics>";
    VNetCallParams reply;
    reply.SetParam(0, "\0\0\0\0", 4);
    // Without a terminating NUL, as a sender may leave it out.
    reply.SetParam(1, xml.data(), static_cast<uint32_t>(xml.size()));
    ServiceStatList list;
    list.LoadFromReply(reply);
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"one", L"two"}));

    VNetCallParams empty;
    list.LoadFromReply(empty);
    EXPECT_EQ(list.size(), 2u);
}

TEST(PropertiesReader, ReplacesTheMapWithThePairsOfTheDocument)
{
    PropertyMap map;
    map[L"old"] = L"gone";
    // A prop needs both key and value, though either may be empty. A repeated key keeps its last
    // value, keys differ by case, other elements are skipped, and the old pair is gone, so the map
    // is replaced rather than merged.
    map.ParsePropertiesXml("<properties>"
                           "<prop key=\"b\" value=\"first\"/>"
                           "<prop key=\"a\" value=\"\xC3\xA4\"/>"
                           "<prop key=\"b\" value=\"second\"/>"
                           "<prop key=\"novalue\"/>"
                           "<prop key=\"\" value=\"\"/>"
                           "<prop value=\"nokey\"/>"
                           "<prop key=\"B\" value=\"upper\"/>"
                           "<other key=\"c\" value=\"skipped\"/>"
                           "</properties>");
    using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
    // Listed in the map's iteration order, which puts the empty key first and B ahead of a and b.
    const Pairs expected = {{L"", L""}, {L"B", L"upper"}, {L"a", L"\u00E4"}, {L"b", L"second"}};
    EXPECT_EQ(Pairs(map.begin(), map.end()), expected);
}

// Unlike the statistics reader, a rejected text empties the map. This holds for an empty text,
// garbage, a wrong root name and nesting past the limit.
TEST(PropertiesReader, TextsWithoutPropertiesLeaveTheMapEmpty)
{
    const std::string cases[] = {"", "garbage", "<props><prop key=\"a\" value=\"b\"/></props>",
                                 "<properties>" + Nested(kMaxXmlDepth, "") + "</properties>"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        PropertyMap map;
        map[L"old"] = L"gone";
        map.ParsePropertiesXml(text);
        EXPECT_TRUE(map.empty());
    }
}

// Always writes a separate closing tag, so content can hold caller lists or nesting.
std::string ForwardEntryXml(const std::string& attributes, const std::string& content = "")
{
    return "<forwardentry " + attributes + ">" + content + "</forwardentry>";
}

// The four attributes an entry needs to be accepted, with distinct values so that a swapped field
// would show.
const char* const kAllAttributes =
    "forwardmode=\"2\" forwardcontroller=\"7\" destination=\"100\" delay=\"15\"";

// An entry missing any of forwardmode, forwardcontroller, destination or delay is dropped. index
// counts accepted entries only, so the sixth element of the document gets index 1.
TEST(ForwardingReader, AcceptsOnlyCompleteEntriesAndCountsThem)
{
    ForwardEntryList list;
    list.ParseForwardEntriesXml(
        "<forwardentries>"
        "<forwardentry forwardmode=\"1\" forwardcontroller=\"1\" destination=\"9\"/>" +
        ForwardEntryXml(kAllAttributes) +
        "<forwardentry forwardcontroller=\"1\" destination=\"9\" delay=\"1\"/>"
        "<forwardentry forwardmode=\"1\" destination=\"9\" delay=\"1\"/>"
        "<forwardentry forwardmode=\"1\" forwardcontroller=\"1\" delay=\"1\"/>"
        "<forwardentry forwardmode=\"-4\" forwardcontroller=\"x\" destination=\"\" delay=\"12s\" "
        "spare=\"5\"/>"
        "</forwardentries>");
    ASSERT_EQ(list.size(), 2u);
    const ForwardEntry& first = list.front();
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.mode, 2);
    EXPECT_EQ(first.controller, 7);
    EXPECT_EQ(first.delay, 15);
    EXPECT_EQ(first.spare, 0);
    EXPECT_EQ(std::wstring(first.destination), L"100");
    EXPECT_TRUE(first.callerIds.empty());
    const ForwardEntry& second = list.back();
    EXPECT_EQ(second.index, 1);
    // Malformed values still count: -4 is kept, x reads as 0, 12s as 12, and an empty destination
    // is accepted. spare stays 0 even when the document sets it.
    EXPECT_EQ(second.mode, -4);
    EXPECT_EQ(second.controller, 0);
    EXPECT_EQ(second.delay, 12);
    EXPECT_EQ(second.spare, 0);
    EXPECT_EQ(std::wstring(second.destination), L"");
}

// At most 49 characters are kept, and element 49 always holds a NUL. The cut counts decoded
// characters, so 48 letters followed by two two-byte characters keep only the first of them, and
// an entity counts as one.
TEST(ForwardingReader, CutsTheDestinationTo49Characters)
{
    const struct
    {
        std::string destination;
        std::wstring expected;
    } cases[] = {
        {std::string(60, 'd'), std::wstring(49, L'd')},
        {std::string(49, 'e'), std::wstring(49, L'e')},
        {std::string(48, 'f') + "\xC3\xA4\xC3\xA4", std::wstring(48, L'f') + L"\u00E4"},
        {"a&amp;b", L"a&b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        ForwardEntryList list;
        list.ParseForwardEntriesXml("<forwardentries><forwardentry forwardmode=\"1\" forwardcontroller=\"1\" "
                                    "delay=\"0\" destination=\"" +
                                    c.destination + "\"/></forwardentries>");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(std::wstring(list.front().destination), c.expected);
        EXPECT_EQ(list.front().destination[49], L'\0');
    }
}

// Only the first callerids list is read, and only callerid elements with a non-empty number.
// Entities are decoded, but each byte of the text becomes one wide character, so a two-byte UTF-8
// character yields two.
TEST(ForwardingReader, TakesCallerNumbersOfTheFirstListOneBytePerCharacter)
{
    ForwardEntryList list;
    list.ParseForwardEntriesXml("<forwardentries>" +
                                ForwardEntryXml(kAllAttributes,
                                                "<callerids>"
                                                "<callerid number=\"123\"/>"
                                                "<callerid number=\"\"/>"
                                                "<callerid/>"
                                                "<other number=\"9\"/>"
                                                "<callerid number=\"\xC3\xA4\"/>"
                                                "<callerid number=\"&#x41;&amp;\"/>"
                                                "</callerids>"
                                                "<callerids><callerid number=\"second\"/></callerids>") +
                                "</forwardentries>");
    ASSERT_EQ(list.size(), 1u);
    const std::vector<std::wstring> numbers(list.front().callerIds.begin(), list.front().callerIds.end());
    EXPECT_EQ(numbers, (std::vector<std::wstring>{L"123", L"\u00C3\u00A4", L"A&"}));
}

// A missing forwardentries root, an empty text or nesting past the limit inside an entry each
// empty a list that held one entry.
TEST(ForwardingReader, TextsWithoutForwardEntriesLeaveTheListEmpty)
{
    const std::string cases[] = {
        "", "<forwardentry " + std::string(kAllAttributes) + "/>",
        "<forwardentries>" + ForwardEntryXml(kAllAttributes, Nested(kMaxXmlDepth, "")) + "</forwardentries>"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        ForwardEntryList list;
        list.ParseForwardEntriesXml("<forwardentries>" + ForwardEntryXml(kAllAttributes) +
                                    "</forwardentries>");
        list.ParseForwardEntriesXml(text);
        EXPECT_TRUE(list.empty());
    }
}

} // namespace
