// Values of the settings document's items: stores, reads with and without defaults, the
// typed conversions, and where a value is found when keys repeat.
#include "settings/xml_child_values.h"
#include "settings/xml_settings_content.h"
#include "settings/xml_settings_text.h"

#include "tests/support/comma_locale.h"
#include "tests/support/xml_oracle.h"

#include <tinyxml/tinyxml.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>

namespace {

// In a users document the item is a USER element whose name attribute holds the key. A missing
// item is added by the store even with create false.
TEST(SetValueTest, KeyedTypeAppendsAMissingItemWhateverCreateSays)
{
    CXmlSettingsContent doc(XmlDocUsers);
    EXPECT_TRUE(doc.SetValue(L"Bob", L"Mode", L"on", false));
    EXPECT_EQ(Compact(doc), "<USERS><USER name=\"Bob\"><Mode>on</Mode></USER></USERS>");
}

// In a settings document the item is an element named by the key. Without create the store fails
// and the document stays empty. Once Proxy exists, the Host store needs no create and is appended
// after Port.
TEST(SetValueTest, KeylessTypeAppendsAMissingItemOnlyWithCreate)
{
    CXmlSettingsContent doc(XmlDocSettings);
    EXPECT_FALSE(doc.SetValue(L"Proxy", L"Port", L"8080", false));
    EXPECT_EQ(Compact(doc), "<SETTINGS />");
    EXPECT_TRUE(doc.SetValue(L"Proxy", L"Port", L"8080", true));
    EXPECT_TRUE(doc.SetValue(L"Proxy", L"Host", L"h", false));
    EXPECT_EQ(Compact(doc), "<SETTINGS><Proxy><Port>8080</Port><Host>h</Host></Proxy></SETTINGS>");
}

TEST(SetValueTest, StoringAgainLeavesOneElementWithTheNewText)
{
    CXmlSettingsContent doc(XmlDocUsers);
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Mode", L"first", true));
    // The key "BOB" matches the item stored as "Bob"; the name attribute keeps its first spelling
    // and Mode is rewritten rather than duplicated.
    ASSERT_TRUE(doc.SetValue(L"BOB", L"Mode", L"second", true));
    EXPECT_EQ(Compact(doc), "<USERS><USER name=\"Bob\"><Mode>second</Mode></USER></USERS>");
}

TEST(SetValueTest, TextReplacesAStoredList)
{
    CXmlSettingsContent doc(XmlDocUsers);
    // The list leaves Phones with child elements, so the test checks that a text store removes
    // them all.
    ASSERT_TRUE(AddChildStringList(doc.GetItem(L"Bob", true), L"Phones", {L"1", L"2"}));
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Phones", L"3", true));
    EXPECT_EQ(Compact(doc), "<USERS><USER name=\"Bob\"><Phones>3</Phones></USER></USERS>");
}

TEST(SetValueTest, EmptyTextIsStoredAsAnEmptyTextNode)
{
    CXmlSettingsContent doc(XmlDocUsers);
    // The value is stored as an empty text node rather than as an element with no children.
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Note", L"", true));
    const TiXmlElement* note = doc.GetItem(L"Bob", false)->FirstChildElement("Note");
    // This guards the dereference on the next line.
    ASSERT_NE(note->FirstChild(), nullptr);
    EXPECT_STREQ(note->FirstChild()->Value(), "");
}

TEST(SetValueTest, EveryTextOverloadStoresTheSame)
{
    CXmlSettingsContent doc(XmlDocUsers);
    const std::wstring key = L"Bob";
    const std::wstring name = L"Mode";
    // Each overload stores into the same Mode element, and each read shows the newest text.
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Mode", L"c-strings", true));
    EXPECT_EQ(doc.GetValue(key, name), L"c-strings");
    ASSERT_TRUE(doc.SetValue(VString(L"Bob"), VString(L"Mode"), VString(L"by value"), true));
    EXPECT_EQ(doc.GetValue(key, name), L"by value");
    ASSERT_TRUE(doc.SetValue(key, name, std::wstring(L"references"), true));
    EXPECT_EQ(doc.GetValue(key, name), L"references");
    // A null C string is the empty text.
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Mode", nullptr, true));
    // The element exists, so the default is not taken and the empty text is read.
    EXPECT_EQ(doc.GetValue(key, name, L"default"), L"");
}

// The name labels the case in test names and output; store writes value v of item k; text is the
// expected content of v.
struct StoreCase
{
    const char* name;
    std::function<bool(CXmlSettingsContent&)> store;
    const char* text;
};

// With this overload gtest prints the case's name instead of the raw bytes of the struct and its
// std::function.
void PrintTo(const StoreCase& c, std::ostream* out)
{
    *out << c.name;
}

class TypedStoreTest : public testing::TestWithParam<StoreCase>
{
};

TEST_P(TypedStoreTest, StoresTheValuesText)
{
    CXmlSettingsContent doc(XmlDocSettings);
    ASSERT_TRUE(GetParam().store(doc));
    // The case's text must be the whole content of v, inside item k, with nothing else in the
    // document.
    EXPECT_EQ(Compact(doc), std::string("<SETTINGS><k><v>") + GetParam().text + "</v></k></SETTINGS>");
}

// The lambdas below read these globals when they run. Being namespace-scope globals, they are
// built before any test starts.
const std::wstring kKey = L"k";
const std::wstring kName = L"v";

INSTANTIATE_TEST_SUITE_P(
    Kinds, TypedStoreTest,
    testing::Values(
        StoreCase{"Int", [](CXmlSettingsContent& d) { return d.SetValue(kKey, kName, -5, true); }, "-5"},
        StoreCase{"IntLimit", [](CXmlSettingsContent& d) { return d.SetValue(kKey, kName, INT_MIN, true); },
                  "-2147483648"},
        StoreCase{"Byte",
                  [](CXmlSettingsContent& d) {
                      // The byte 200 must be written as the digits 200, not as a single character.
                      return d.SetValue(kKey, kName, static_cast<unsigned char>(200), true);
                  },
                  "200"},
        // A flag goes through the integer store.
        StoreCase{"Flag", [](CXmlSettingsContent& d) { return d.SetValue(kKey, kName, true, true); }, "1"},
        StoreCase{"Double", [](CXmlSettingsContent& d) { return d.SetValue(kKey, kName, 2.5, true); },
                  "2.500000"},
        StoreCase{"DoubleRounded",
                  [](CXmlSettingsContent& d) { return d.SetValue(kKey, kName, -0.0000004, true); },
                  "-0.000000"},
        StoreCase{"Utf8",
                  [](CXmlSettingsContent& d) {
                      // The wide text is stored as its UTF-8 bytes, which the expected text spells
                      // out.
                      return d.SetValue(kKey, kName, std::wstring(L"\u00FC\u20AC"), true);
                  },
                  "\xC3\xBC\xE2\x82\xAC"}),
    [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// A document holding one value v of item k, with the given element content.
class ReadTest : public testing::Test
{
protected:
    // Each test passes the content of item k: value elements, text or nested elements.
    void Hold(const std::string& content)
    {
        ASSERT_TRUE(ReadSettingsText(m_doc, "<SETTINGS><k>" + content + "</k></SETTINGS>"));
    }

    // With the settings type, the item k is the element named k right under SETTINGS.
    CXmlSettingsContent m_doc{XmlDocSettings};
};

TEST_F(ReadTest, FoundFlagTellsWhetherTheValueElementExists)
{
    // v is empty, w holds text and x holds an element; all three exist, unlike missing.
    Hold("<v/><w>text</w><x><y>inner</y></x>");
    bool found = false;
    EXPECT_EQ(m_doc.GetValue(L"k", L"v", &found), L"");
    EXPECT_TRUE(found);
    EXPECT_EQ(m_doc.GetValue(L"k", L"w", &found), L"text");
    EXPECT_TRUE(found);
    // A first child that is not text reads as empty.
    EXPECT_EQ(m_doc.GetValue(L"k", L"x", &found), L"");
    EXPECT_TRUE(found);
    EXPECT_EQ(m_doc.GetValue(L"k", L"missing", &found), L"");
    EXPECT_FALSE(found);
    // The found flag is false too when the item itself is missing.
    EXPECT_EQ(m_doc.GetValue(L"missing", L"v", &found), L"");
    EXPECT_FALSE(found);
}

TEST_F(ReadTest, DefaultsAreTakenOnlyWhenTheValueElementIsMissing)
{
    // The element empty exists with no content, so every typed read of it converts empty text
    // instead of taking the default.
    Hold("<empty/>");
    EXPECT_EQ(m_doc.GetValue(L"k", L"empty", L"default"), L"");
    EXPECT_EQ(m_doc.GetValue(L"k", L"missing", L"default"), L"default");
    EXPECT_EQ(m_doc.GetInt(L"k", L"empty", 7), 0);
    EXPECT_EQ(m_doc.GetInt(L"k", L"missing", 7), 7);
    EXPECT_FALSE(m_doc.GetBool(L"k", L"empty", true));
    EXPECT_TRUE(m_doc.GetBool(L"k", L"missing", true));
    EXPECT_EQ(m_doc.GetDouble(L"k", L"empty", 2.5), 0.0);
    EXPECT_EQ(m_doc.GetDouble(L"k", L"missing", 2.5), 2.5);
    // The default goes through its "%f" text.
    EXPECT_EQ(m_doc.GetDouble(L"k", L"missing", 0.0000004), 0.0);
    EXPECT_EQ(m_doc.GetDouble(L"k", L"missing", 1.0000004), 1.0);
    // Without a default, a missing value reads as nothing.
    EXPECT_EQ(m_doc.GetInt(L"k", L"missing"), 0);
    EXPECT_EQ(m_doc.GetLong(L"k", L"missing"), 0);
    EXPECT_FALSE(m_doc.GetBool(L"k", L"missing"));
    EXPECT_EQ(m_doc.GetDouble(L"k", L"missing"), 0.0);
}

// One row per text: the expected int (also used for GetLong), flag and double read from value v.
struct NumberCase
{
    const char* name;
    const char* text;
    int integer;
    bool flag;
    double number;
};

void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << c.name;
}

class NumberReadTest : public testing::TestWithParam<NumberCase>
{
};

// The defaults 99 and the flipped flag differ from each expected result, so a default taken
// wrongly would fail the check.
TEST_P(NumberReadTest, ConvertsAsTheCLibraryReadsDecimals)
{
    CXmlSettingsContent doc(XmlDocSettings);
    ASSERT_TRUE(
        ReadSettingsText(doc, std::string("<SETTINGS><k><v>") + GetParam().text + "</v></k></SETTINGS>"));
    EXPECT_EQ(doc.GetInt(L"k", L"v"), GetParam().integer);
    EXPECT_EQ(doc.GetInt(L"k", L"v", 99), GetParam().integer);
    EXPECT_EQ(doc.GetLong(L"k", L"v"), GetParam().integer);
    EXPECT_EQ(doc.GetBool(L"k", L"v"), GetParam().flag);
    EXPECT_EQ(doc.GetBool(L"k", L"v", !GetParam().flag), GetParam().flag);
    EXPECT_DOUBLE_EQ(doc.GetDouble(L"k", L"v"), GetParam().number);
    EXPECT_DOUBLE_EQ(doc.GetDouble(L"k", L"v", 99.0), GetParam().number);
}

// 12abc stops at the first letter and gives 12. For 2.75 the int read drops the fraction and gives
// 2. The character reference in EntitySpace is read as a space, which the conversion skips.
// Out-of-range numbers clamp to INT_MAX or INT_MIN for GetInt and GetLong, while the double keeps
// the full value.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberReadTest,
    testing::Values(NumberCase{"One", "1", 1, true, 1.0}, NumberCase{"Two", "2", 2, true, 2.0},
                    NumberCase{"Zero", "0", 0, false, 0.0},
                    // Only numbers above 0 are true.
                    NumberCase{"MinusOne", "-1", -1, false, -1.0}, NumberCase{"Word", "yes", 0, false, 0.0},
                    NumberCase{"Trailing", "12abc", 12, true, 12.0},
                    NumberCase{"Fraction", "2.75", 2, true, 2.75}, NumberCase{"Sign", "+8", 8, true, 8.0},
                    NumberCase{"EntitySpace", "&#x20;-3", -3, false, -3.0},
                    NumberCase{"AboveRange", "99999999999", INT_MAX, true, 99999999999.0},
                    NumberCase{"BelowRange", "-99999999999", INT_MIN, false, -99999999999.0}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(ValueLookupTest, ALaterItemWithTheSameKeyCanSupplyTheValue)
{
    CXmlSettingsContent doc(XmlDocUsers);
    // The keys A and a match without case, so both items carry the same key. Only the second item
    // has Mode.
    ASSERT_TRUE(ReadSettingsText(doc, "<USERS><USER name=\"A\"><Other>1</Other></USER>"
                                      "<USER name=\"a\"><Mode>second</Mode></USER></USERS>"));
    EXPECT_TRUE(doc.ValueExists(L"A", L"Mode"));
    // The first item lacks Mode, so both the exists check and the read go on to the later item.
    EXPECT_EQ(doc.GetValue(L"A", L"Mode"), L"second");
    // A store goes to the first item with the key.
    ASSERT_TRUE(doc.SetValue(L"A", L"Mode", L"new", true));
    // The new Mode is appended to the first item, while the second item's Mode keeps its old text.
    EXPECT_EQ(Compact(doc), "<USERS><USER name=\"A\"><Other>1</Other><Mode>new</Mode></USER>"
                            "<USER name=\"a\"><Mode>second</Mode></USER></USERS>");
}

TEST(ValueLookupTest, ValueNamesCompareExactlyAndKeysWithoutAsciiCase)
{
    CXmlSettingsContent doc(XmlDocUsers);
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Mode", L"x", true));
    // The key matches when only the letter case differs, while the name MODE does not, and the
    // shorter key Bo does not match either.
    EXPECT_TRUE(doc.ValueExists(L"BOB", L"Mode"));
    EXPECT_FALSE(doc.ValueExists(L"Bob", L"MODE"));
    EXPECT_FALSE(doc.ValueExists(L"Bo", L"Mode"));
}

// A comment or a text holding the key stands before the item it names.
class KeylessItemTest : public testing::TestWithParam<const char*>
{
protected:
    // Each case puts a node with the text Proxy ahead of the Proxy element, and SetUp loads that
    // document before every test.
    void SetUp() override
    {
        ASSERT_TRUE(ReadSettingsText(m_doc, std::string("<SETTINGS>") + GetParam() +
                                                "<Proxy><Port>1</Port></Proxy></SETTINGS>"));
    }

    CXmlSettingsContent m_doc{XmlDocSettings};
};

TEST_P(KeylessItemTest, IsTheElementNamedByTheKey)
{
    // Lookups skip the comment or text node and find the element. A store then rewrites Port in
    // place and keeps the node before it.
    EXPECT_EQ(m_doc.GetValue(L"Proxy", L"Port"), L"1");
    EXPECT_TRUE(m_doc.SetValue(L"Proxy", L"Port", L"2", false));
    EXPECT_EQ(m_doc.GetValue(L"Proxy", L"Port"), L"2");
    EXPECT_EQ(Compact(m_doc),
              std::string("<SETTINGS>") + GetParam() + "<Proxy><Port>2</Port></Proxy></SETTINGS>");
    // A fresh document read from the saved text finds the stored value again.
    CXmlSettingsContent reloaded(XmlDocSettings);
    ASSERT_TRUE(ReadSettingsText(reloaded, Compact(m_doc)));
    EXPECT_EQ(reloaded.GetValue(L"Proxy", L"Port"), L"2");
}

TEST_P(KeylessItemTest, WholeItemOperationsTakeTheElementToo)
{
    // The count and the value at index 0 come from the element's one child Port.
    EXPECT_EQ(m_doc.GetValueCount(L"Proxy"), 1);
    EXPECT_EQ(m_doc.GetValueAt(L"Proxy", 0), L"1");
    // Only the element is deleted; the comment or text before it stays.
    EXPECT_TRUE(m_doc.DeleteEntry(L"Proxy"));
    EXPECT_EQ(Compact(m_doc), std::string("<SETTINGS>") + GetParam() + "</SETTINGS>");
}

INSTANTIATE_TEST_SUITE_P(Before, KeylessItemTest, testing::Values("<!--Proxy-->", "Proxy"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Index 0 is the comment and index 1 the plain text, in the order of
                             // the values above.
                             return std::string(info.index == 0 ? "Comment" : "Text");
                         });

TEST(DeleteValueTest, RemovesTheValueAndKeepsItsItem)
{
    CXmlSettingsContent doc(XmlDocUsers);
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Mode", L"x", true));
    // The lowercase key still finds Bob. The value goes, but the USER item stays as an empty
    // element.
    EXPECT_TRUE(doc.DeleteValue(L"bob", L"Mode"));
    EXPECT_FALSE(doc.ValueExists(L"Bob", L"Mode"));
    EXPECT_EQ(Compact(doc), "<USERS><USER name=\"Bob\" /></USERS>");
    // Deleting again fails because the value is gone, and deleting under the unknown key Ann fails
    // too.
    EXPECT_FALSE(doc.DeleteValue(L"Bob", L"Mode"));
    EXPECT_FALSE(doc.DeleteValue(L"Ann", L"Mode"));
}

// A writer that would add an element or attribute name TinyXML cannot read back (the saved
// file would stop loading there, losing everything after it) refuses and adds nothing.
struct NameCase
{
    // The name labels the case; prepare sets the type and contents before the snapshot; write is
    // the call that must return false.
    const char* name;
    std::function<void(CXmlSettingsContent&)> prepare;
    std::function<bool(CXmlSettingsContent&)> write;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnreadableNameTest : public testing::TestWithParam<NameCase>
{
};

// The text is taken after prepare, so any change made by the refused write shows up as a
// difference.
TEST_P(UnreadableNameTest, WriterRefusesAndChangesNothing)
{
    CXmlSettingsContent doc(XmlDocSettings);
    GetParam().prepare(doc);
    const std::string before = Compact(doc);
    EXPECT_FALSE(GetParam().write(doc));
    EXPECT_EQ(Compact(doc), before);
}

// Bob does not exist yet, so a refused store must not leave a new USER item behind either.
void Users(CXmlSettingsContent& doc)
{
    doc.SetDocType(XmlDocUsers);
}

void UsersWithBob(CXmlSettingsContent& doc)
{
    doc.SetDocType(XmlDocUsers);
    // A failed assert here ends only this helper, not the calling test.
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Mode", L"on", true));
}

// This leaves the default settings type with an empty document.
void Settings(CXmlSettingsContent&) {}

// This returns the existing item without creating one; the cases that use it prepare with
// UsersWithBob.
TiXmlElement* Bob(CXmlSettingsContent& doc)
{
    return doc.GetItem(L"Bob", false);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnreadableNameTest,
    testing::Values(
        NameCase{"ValueNameWithSpace", Users,
                 [](CXmlSettingsContent& d) { return d.SetValue(L"Bob", L"Phone number", L"1", true); }},
        NameCase{"EmptyValueName", UsersWithBob,
                 [](CXmlSettingsContent& d) { return d.SetValue(L"Bob", L"", L"1", true); }},
        NameCase{"ValueNameWithDigitFirst", UsersWithBob,
                 [](CXmlSettingsContent& d) { return d.SetValue(L"Bob", L"1st", 1, true); }},
        NameCase{"KeylessKeyWithSpace", Settings,
                 [](CXmlSettingsContent& d) { return d.SetValue(L"My Proxy", L"Port", L"1", true); }},
        NameCase{"KeylessKeyWithDigitFirst", Settings,
                 [](CXmlSettingsContent& d) { return d.SetValue(L"1st", L"Port", L"1", true); }},
        NameCase{"EmptyKeylessKey", Settings,
                 [](CXmlSettingsContent& d) { return d.SetValue(L"", L"Port", L"1", true); }},
        NameCase{"KeylessKeyWithMarkup", Settings,
                 [](CXmlSettingsContent& d) { return d.SetValue(L"a<b", L"Port", L"1", true); }},
        NameCase{"ChildValueName", UsersWithBob,
                 [](CXmlSettingsContent& d) { return AddChildString(Bob(d), L"Phone number", L"1"); }},
        NameCase{"ChildListName", UsersWithBob,
                 [](CXmlSettingsContent& d) { return AddChildStringList(Bob(d), L"x y", {L"1"}); }},
        NameCase{"ChildNumberName", UsersWithBob,
                 [](CXmlSettingsContent& d) { return AddChildDouble(Bob(d), L"-1", 0.5); }},
        NameCase{"CustomSectionName",
                 [](CXmlSettingsContent& d) { d.SetCustomType(L"my book", L"ENTRY", L"id"); },
                 [](CXmlSettingsContent& d) { return d.SetValue(L"k", L"v", L"1", true); }},
        NameCase{"CustomItemName",
                 [](CXmlSettingsContent& d) { d.SetCustomType(L"BOOK", L"my entry", L"id"); },
                 [](CXmlSettingsContent& d) { return d.SetValue(L"k", L"v", L"1", true); }},
        NameCase{"CustomKeyAttribute",
                 [](CXmlSettingsContent& d) { d.SetCustomType(L"BOOK", L"ENTRY", L"key id"); },
                 [](CXmlSettingsContent& d) { return d.GetItem(L"k", true) != nullptr; }}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Names TinyXML reads back are written, and keys held in the key attribute are text.
TEST(WrittenNameTest, NamesAndKeysThatLoadAgainAreStored)
{
    CXmlSettingsContent doc(XmlDocSettings);
    // Underscore, hyphen, digit, dot and colon after the first character and a non-ASCII first
    // letter are all accepted as names.
    ASSERT_TRUE(doc.SetValue(L"_proxy-2.a:b", L"\u00FCber", L"1", true));
    // The same document now stores USER items, whose key goes into the name attribute and so may
    // hold spaces and markup.
    doc.SetDocType(XmlDocUsers);
    ASSERT_TRUE(doc.SetValue(L"My Proxy <1st>", L"Port", L"2", false));
    ASSERT_TRUE(AddChildInt(doc.GetItem(L"My Proxy <1st>", false), L"x1", 3));

    // The reloaded document starts as the settings type to find the _proxy item, then switches
    // type to find the USER item.
    CXmlSettingsContent reloaded(XmlDocSettings);
    ASSERT_TRUE(ReadSettingsText(reloaded, Compact(doc))) << reloaded.ErrorDesc();
    EXPECT_EQ(reloaded.GetValue(L"_proxy-2.a:b", L"\u00FCber"), L"1");
    reloaded.SetDocType(XmlDocUsers);
    EXPECT_EQ(reloaded.GetValue(L"My Proxy <1st>", L"Port"), L"2");
    EXPECT_EQ(reloaded.GetInt(L"My Proxy <1st>", L"x1"), 3);
}

// Settings files have a full stop as decimal point, also when a host program of the
// library has set a locale with a decimal comma.
TEST(NumberLocaleTest, FractionsKeepTheFullStopUnderACommaLocale)
{
    const CommaLocale comma;
    // When no such locale can be set, the test is skipped rather than failing.
    if (!comma.Set()) {
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    CXmlSettingsContent doc(XmlDocUsers);
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Rate", 2.5, true));
    ASSERT_TRUE(AddChildDouble(doc.GetItem(L"Bob", false), L"Share", 0.125));
    // Both the value store and the child-double writer give six fraction digits with a full stop.
    EXPECT_EQ(Compact(doc),
              "<USERS><USER name=\"Bob\"><Rate>2.500000</Rate><Share>0.125000</Share></USER></USERS>");

    // This read replaces what was stored above. The value b uses a comma to check that it is not
    // taken as a decimal point.
    ASSERT_TRUE(ReadSettingsText(doc, "<USERS><USER name=\"Bob\"><a>2.75</a><b>2,75</b></USER></USERS>"));
    EXPECT_EQ(doc.GetDouble(L"Bob", L"a"), 2.75);
    // The comma ends the number, so 2,75 reads as 2.0.
    EXPECT_EQ(doc.GetDouble(L"Bob", L"b"), 2.0);
    // The default goes through its text with a full stop and comes back as 2.5.
    EXPECT_EQ(doc.GetDouble(L"Bob", L"missing", 2.5), 2.5);
    double share = 0;
    // The child-double reader also takes the full stop under the comma locale.
    GetChildDouble(doc.GetItem(L"Bob", false), L"a", share);
    EXPECT_EQ(share, 2.75);
}

} // namespace
