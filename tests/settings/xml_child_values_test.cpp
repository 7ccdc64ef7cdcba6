// Typed values as child elements of any element: scalars, the three collections, and what
// a text round trip keeps of them.
#include "settings/xml_child_values.h"
#include "settings/xml_settings_text.h"

#include "tests/support/xml_oracle.h"

#include <tinyxml/tinyxml.h>

#include <gtest/gtest.h>

#include <climits>
#include <list>
#include <map>
#include <string>

namespace {

// The document printed as a save prints it and read back as a load reads it.
void RoundTrip(TiXmlDocument& doc)
{
    TiXmlPrinter printer;
    doc.Accept(&printer);
    // ASSERT_TRUE inside a void helper only leaves this helper on failure; the calling test goes
    // on, so later expectations in it may report as well.
    ASSERT_TRUE(ReadSettingsText(doc, printer.CStr())) << doc.ErrorDesc();
}

// Each test parses its own document through Hold, and Item() looks the root up again on every
// call, so tests stay right after RoundTrip or a fresh ReadSettingsText has rebuilt m_doc.
class ChildValuesTest : public testing::Test
{
protected:
    // Wraps the content in one <item> root, so every tested name is a direct child of the element
    // Item() returns; Hold("") gives an empty item for the writer tests.
    void Hold(const std::string& content)
    {
        ASSERT_TRUE(ReadSettingsText(m_doc, "<item>" + content + "</item>")) << m_doc.ErrorDesc();
    }

    TiXmlElement* Item() { return m_doc.FirstChildElement("item"); }

    TiXmlDocument m_doc;
};

// Trace: "12abc" reads its leading digits as 12, "abc" gives 0 rather than the default, and an
// empty element, a missing one or one holding only an element all give the default 7.
TEST_F(ChildValuesTest, IntWithDefault)
{
    Hold("<empty/><text>12abc</text><word>abc</word><element><x>5</x></element><big>-99999999999</big>");
    EXPECT_EQ(GetChildInt(Item(), L"empty", 7), 7);
    EXPECT_EQ(GetChildInt(Item(), L"missing", 7), 7);
    EXPECT_EQ(GetChildInt(Item(), L"element", 7), 7);
    EXPECT_EQ(GetChildInt(Item(), L"text", 7), 12);
    EXPECT_EQ(GetChildInt(Item(), L"word", 7), 0);
    // -99999999999 lies below INT_MIN (-2147483648), so the reader clamps to INT_MIN rather than
    // wrapping.
    EXPECT_EQ(GetChildInt(Item(), L"big", 7), INT_MIN);
}

TEST_F(ChildValuesTest, StringWithDefaultAndOutParameter)
{
    // The literal is split after \x9F because a hex escape would otherwise take the following "e"
    // as one more digit.
    Hold("<empty/><text>Gr\xC3\xBC\xC3\x9F"
         "e</text>");
    EXPECT_EQ(GetChildString(Item(), L"missing", L"default"), L"default");
    // An element that exists but has no text gives an empty string, not the default; only a
    // missing element gives the default.
    EXPECT_EQ(GetChildString(Item(), L"empty", L"default"), L"");
    EXPECT_EQ(GetChildString(Item(), L"text", L"default"), L"Gr\u00FC\u00DFe");

    // The out-parameter form leaves the string alone when the element is missing, but clears it
    // for an element without text.
    std::wstring out = L"kept";
    GetChildString(Item(), L"missing", out);
    EXPECT_EQ(out, L"kept");
    GetChildString(Item(), L"text", out);
    EXPECT_EQ(out, L"Gr\u00FC\u00DFe");
    GetChildString(Item(), L"empty", out);
    EXPECT_EQ(out, L"");

    std::string narrow = "kept";
    GetChildStringA(Item(), L"missing", narrow);
    EXPECT_EQ(narrow, "kept");
    // The narrow reader hands back the stored UTF-8 bytes unchanged rather than converting them.
    GetChildStringA(Item(), L"text", narrow);
    EXPECT_EQ(narrow, "Gr\xC3\xBC\xC3\x9F"
                      "e");
    GetChildStringA(Item(), L"empty", narrow);
    EXPECT_EQ(narrow, "");
}

// Out-parameters stay when the element or its text is missing; but a text becomes empty when
// only the text is missing.
TEST_F(ChildValuesTest, OutParametersStayWhenTheElementOrItsTextIsMissing)
{
    Hold("<empty/><element><x>5</x></element>");
    // One row per child name, holding the values every out-parameter should end with: scalars keep
    // their start values in all three rows, while both string kinds become empty once the element
    // exists.
    const struct
    {
        const wchar_t* name;
        bool flag;
        int integer;
        long long wide;
        long number;
        unsigned long count;
        double real;
        const wchar_t* text;
        const char* narrow;
    } cases[] = {
        {L"missing", true, 1, 2, 3, 4, 5.5, L"kept", "kept"},
        {L"empty", true, 1, 2, 3, 4, 5.5, L"", ""},
        {L"element", true, 1, 2, 3, 4, 5.5, L"", ""},
    };
    for (const auto& c : cases) {
        // Labels any failure inside the loop with the row's name.
        SCOPED_TRACE(testing::Message() << c.name);
        bool flag = true;
        int integer = 1;
        long long wide = 2;
        long number = 3;
        unsigned long count = 4;
        double real = 5.5;
        std::wstring text = L"kept";
        std::string narrow = "kept";
        GetChildBool(Item(), c.name, flag);
        GetChildInt(Item(), c.name, integer);
        GetChildInt64(Item(), c.name, wide);
        GetChildLong(Item(), c.name, number);
        // The unsigned long overload of GetChildLong, called with the same name as the signed one.
        GetChildLong(Item(), c.name, count);
        GetChildDouble(Item(), c.name, real);
        GetChildString(Item(), c.name, text);
        GetChildStringA(Item(), c.name, narrow);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(integer, c.integer);
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(count, c.count);
        // Exact comparison of doubles holds here because 5.5 is either left untouched or never
        // written.
        EXPECT_EQ(real, c.real);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(narrow, c.narrow);
    }
}

TEST_F(ChildValuesTest, ScalarsConvertTheirText)
{
    Hold("<minus>-1</minus><zero>0</zero><huge>-9223372036854775808</huge><real>2.25</real>");
    bool flag = false;
    GetChildBool(Item(), L"minus", flag);
    // "-1" parses to a nonzero integer, so the flag becomes true.
    EXPECT_TRUE(flag); // any integer but 0
    GetChildBool(Item(), L"zero", flag);
    EXPECT_FALSE(flag);
    long long wide = 0;
    GetChildInt64(Item(), L"huge", wide);
    EXPECT_EQ(wide, LLONG_MIN);
    int integer = 0;
    GetChildInt(Item(), L"huge", integer);
    // The same text read as int clamps to INT_MIN, as in IntWithDefault.
    EXPECT_EQ(integer, INT_MIN);
    long number = 0;
    GetChildLong(Item(), L"minus", number);
    EXPECT_EQ(number, -1);
    unsigned long count = 0;
    GetChildLong(Item(), L"minus", count);
    // -1 read into the unsigned count comes out as 0xFFFFFFFF, all bits set, rather than clamping
    // to 0.
    EXPECT_EQ(count, 0xFFFFFFFFul);
    double real = 0;
    GetChildDouble(Item(), L"real", real);
    EXPECT_EQ(real, 2.25);
}

TEST_F(ChildValuesTest, ReadersTakeTheFirstElementOfTheName)
{
    Hold("");
    ASSERT_TRUE(AddChildInt(Item(), L"n", 1));
    // A second add with the same name appends a sibling rather than replacing the first one.
    ASSERT_TRUE(AddChildInt(Item(), L"n", 2));
    EXPECT_EQ(Compact(*Item()), "<item><n>1</n><n>2</n></item>");
    EXPECT_EQ(GetChildInt(Item(), L"n", 0), 1);
}

TEST_F(ChildValuesTest, WritersAppendTheValuesText)
{
    Hold("");
    ASSERT_TRUE(AddChildString(Item(), L"wide", std::wstring(L"\u20AC<&>")));
    ASSERT_TRUE(AddChildString(Item(), L"cstring", L"c"));
    // A null text pointer still succeeds and writes an element with an empty text.
    ASSERT_TRUE(AddChildString(Item(), L"null", static_cast<const wchar_t*>(nullptr)));
    // The narrow writer stores its bytes as given: the lone byte E4 is copied as is, even though
    // it is not valid UTF-8.
    ASSERT_TRUE(AddChildStringA(Item(), L"narrow", "\xE4"));
    ASSERT_TRUE(AddChildInt(Item(), L"int", INT_MIN));
    ASSERT_TRUE(AddChildLong(Item(), L"long", -7));
    ASSERT_TRUE(AddChildInt64(Item(), L"int64", LLONG_MIN));
    ASSERT_TRUE(AddChildDouble(Item(), L"double", 2.5));
    ASSERT_TRUE(AddChildBool(Item(), L"yes", true));
    ASSERT_TRUE(AddChildBool(Item(), L"no", false));
    ASSERT_TRUE(AddChildString(Item(), L"\u00FCber", L""));
    // The expected text shows the writers' output: markup characters escaped, the euro sign and
    // the name "über" in UTF-8, the double with six decimals, and bools as 1 and 0.
    EXPECT_EQ(Compact(*Item()),
              "<item><wide>\xE2\x82\xAC&lt;&amp;&gt;</wide><cstring>c</cstring><null></null>"
              "<narrow>\xE4</narrow><int>-2147483648</int><long>-7</long>"
              "<int64>-9223372036854775808</int64><double>2.500000</double><yes>1</yes>"
              "<no>0</no><\xC3\xBC"
              "ber></\xC3\xBC"
              "ber></item>");
    // After the save and load, LLONG_MIN and the escaped text must come back unchanged.
    RoundTrip(m_doc);
    long long wide = 0;
    GetChildInt64(Item(), L"int64", wide);
    EXPECT_EQ(wide, LLONG_MIN);
    EXPECT_EQ(GetChildString(Item(), L"wide", L""), L"\u20AC<&>");
}

TEST_F(ChildValuesTest, ListOfTextsKeepsOnlyEntriesWithText)
{
    Hold("");
    // An empty entry is still written, as a <String> element holding an empty text node.
    ASSERT_TRUE(AddChildStringList(Item(), L"list", {L"a", L"", L"b"}));
    EXPECT_EQ(Compact(*Item()),
              "<item><list><String>a</String><String></String><String>b</String></list></item>");
    std::list<std::wstring> values{L"old"};
    // Reading replaces the old contents, so "old" is gone and the empty entry is still there in
    // memory.
    GetChildStringList(Item(), L"list", values);
    EXPECT_EQ(values, (std::list<std::wstring>{L"a", L"", L"b"}));
    // Saved and loaded, the empty entry has no text node any more.
    RoundTrip(m_doc);
    GetChildStringList(Item(), L"list", values);
    EXPECT_EQ(values, (std::list<std::wstring>{L"a", L"b"}));
}

TEST_F(ChildValuesTest, MapIsWrittenInKeyOrder)
{
    Hold("");
    // The entries come out sorted by std::map's order of wide characters: "A" (0x41) before "a"
    // (0x61) before "b".
    ASSERT_TRUE(AddChildStringMap(Item(), L"map", {{L"b", L"2"}, {L"A", L"1"}, {L"a", L"\u00E4"}}));
    EXPECT_EQ(Compact(*Item()), "<item><map><String Key=\"A\">1</String><String Key=\"a\">\xC3\xA4</String>"
                                "<String Key=\"b\">2</String></map></item>");
    RoundTrip(m_doc);
    // The reader drops the old entry "old" rather than merging into it.
    std::map<std::wstring, std::wstring> values{{L"old", L"x"}};
    GetChildStringMap(Item(), L"map", values);
    EXPECT_EQ(values, (std::map<std::wstring, std::wstring>{{L"A", L"1"}, {L"a", L"\u00E4"}, {L"b", L"2"}}));
}

TEST_F(ChildValuesTest, MapReadSkipsEntriesWithoutKeyOrTextAndLaterKeysWin)
{
    // Trace: "1" is stored under k; the entry without Key and the <Other> entry without text are
    // skipped; <Any Key="k"> then overwrites k with "2", so the element name is not checked.
    Hold("<map><String Key=\"k\">1</String><String>nokey</String><Other Key=\"e\"/>"
         "<Any Key=\"k\">2</Any></map>");
    std::map<std::wstring, std::wstring> values;
    GetChildStringMap(Item(), L"map", values);
    EXPECT_EQ(values, (std::map<std::wstring, std::wstring>{{L"k", L"2"}}));
}

TEST_F(ChildValuesTest, ListOfIntegersUsesValueEntries)
{
    Hold("");
    // Integer entries are <Value> elements; INT_MAX checks that the largest int is written in
    // full.
    ASSERT_TRUE(AddChildIntList(Item(), L"ints", {3, -1, INT_MAX}));
    EXPECT_EQ(Compact(*Item()),
              "<item><ints><Value>3</Value><Value>-1</Value><Value>2147483647</Value></ints></item>");
    std::list<int> values{9};
    GetChildIntList(Item(), L"ints", values);
    EXPECT_EQ(values, (std::list<int>{3, -1, INT_MAX}));
    // An entry without a text is skipped.
    ASSERT_TRUE(
        ReadSettingsText(m_doc, "<item><ints><Value>3</Value><Value/><Value>4</Value></ints></item>"));
    GetChildIntList(Item(), L"ints", values);
    EXPECT_EQ(values, (std::list<int>{3, 4}));
}

TEST_F(ChildValuesTest, CollectionReadersOnAnotherForm)
{
    // The string-list reader takes the text of every child whatever its name, ignoring Key, while
    // the integer-list reader takes only <Value> children.
    Hold("<map><String Key=\"x\">1</String><Value>5</Value><String Key=\"y\">2</String></map>");
    std::list<std::wstring> texts;
    GetChildStringList(Item(), L"map", texts);
    EXPECT_EQ(texts, (std::list<std::wstring>{L"1", L"5", L"2"}));
    std::list<int> integers{1};
    GetChildIntList(Item(), L"map", integers);
    EXPECT_EQ(integers, (std::list<int>{5}));
    // Without any <Value> child, reading clears the list that held {5} rather than keeping it.
    ASSERT_TRUE(ReadSettingsText(m_doc, "<item><map><String Key=\"x\">1</String></map></item>"));
    GetChildIntList(Item(), L"map", integers);
    EXPECT_TRUE(integers.empty());
    // A missing element empties the container too.
    texts = {L"old"};
    GetChildStringList(Item(), L"missing", texts);
    EXPECT_TRUE(texts.empty());
}

TEST(ChildValuesNullParentTest, ReadsNothingAndTakesNoWrites)
{
    // With a null parent, the readers return their default or leave their out-parameter alone, and
    // the writers return false.
    EXPECT_EQ(GetChildInt(nullptr, L"n", 7), 7);
    EXPECT_EQ(GetChildString(nullptr, L"n", L"d"), L"d");
    int integer = 1;
    GetChildInt(nullptr, L"n", integer);
    EXPECT_EQ(integer, 1);
    std::map<std::wstring, std::wstring> values{{L"k", L"v"}};
    // The map reader still empties its container, as a collection read on a missing element does.
    GetChildStringMap(nullptr, L"n", values);
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(AddChildInt(nullptr, L"n", 1));
    EXPECT_FALSE(AddChildStringList(nullptr, L"n", {L"a"}));
}

} // namespace
