// The settings document's sections and items, in memory: which section each type uses,
// how keys find items, and what the whole-item operations change.
#include "settings/xml_settings_content.h"
#include "settings/xml_settings_text.h"

#include "tests/support/xml_oracle.h"

#include <tinyxml/tinyxml.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

void Read(CXmlSettingsContent& doc, const std::string& text)
{
    // The fatal assertion returns only from this helper, so the calling test keeps running after a
    // failed parse.
    ASSERT_TRUE(ReadSettingsText(doc, text)) << doc.ErrorDesc();
}

// One row per document type: the section element, and the item element whose name attribute holds
// the key.
struct SectionCase
{
    const char* name;
    int docType;
    const char* section;
    const char* item; // empty for keyless types
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const SectionCase& c, std::ostream* out)
{
    *out << c.name;
}

class SectionTest : public testing::TestWithParam<SectionCase>
{
};

// Trace: for Users the key becomes an attribute, giving <USERS><USER
// name="k"><v>1</v></USER></USERS>; for Settings it becomes an element name, giving
// <SETTINGS><k><v>1</v></k></SETTINGS>.
TEST_P(SectionTest, ItemsGoBelowTheTypesSection)
{
    CXmlSettingsContent doc(GetParam().docType);
    ASSERT_TRUE(doc.SetValue(L"k", L"v", L"1", true));
    const std::string section = GetParam().section;
    const std::string item = GetParam().item;
    const std::string expected =
        item.empty() ? "<" + section + "><k><v>1</v></k></" + section + ">"
                     : "<" + section + "><" + item + " name=\"k\"><v>1</v></" + item + "></" + section + ">";
    EXPECT_EQ(Compact(doc), expected);
}

// The name generator turns each row's name into the test's name, so the names must be unique and
// valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Types, SectionTest,
                         testing::Values(SectionCase{"Users", XmlDocUsers, "USERS", "USER"},
                                         SectionCase{"Groups", XmlDocGroups, "GROUPS", "GROUP"},
                                         SectionCase{"Computers", XmlDocComputers, "COMPUTERS", "COMPUTER"},
                                         SectionCase{"Lines", XmlDocLines, "LINES", "LINE"},
                                         SectionCase{"Ldap", XmlDocLdap, "LDAP", "ACTIVEDIRECTORY"},
                                         SectionCase{"Settings", XmlDocSettings, "SETTINGS", ""},
                                         SectionCase{"Statistic", XmlDocStatistic, "STATISTIC", "SECTION"},
                                         // Outside 1 to 8: the first element, or a new SETTINGS.
                                         SectionCase{"Other", 0, "SETTINGS", ""},
                                         SectionCase{"Negative", -3, "SETTINGS", ""}),
                         [](const testing::TestParamInfo<SectionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SectionTest, OtherTypesTakeTheFirstTopLevelElementOfAnyName)
{
    CXmlSettingsContent doc(9);
    // The declaration and the comment are not elements, so <Config> is the first top-level element
    // and takes the value, while the later <SETTINGS> stays empty.
    Read(doc, "<?xml version=\"1.0\"?><!--Config-->\n<Config><a/></Config><SETTINGS/>");
    ASSERT_TRUE(doc.SetValue(L"b", L"v", L"1", true));
    EXPECT_EQ(Compact(doc),
              "<?xml version=\"1.0\" ?><!--Config--><Config><a /><b><v>1</v></b></Config><SETTINGS />");
}

// After a save the declaration is the first node: a value stored then must be written.
TEST(SectionTest, OtherTypesAppendSettingsAfterTheDeclarationOfASave)
{
    CXmlSettingsContent doc(0);
    // The document now holds only a declaration, with no element, so storing a value appends a new
    // <SETTINGS> after it.
    PutDeclarationFirst(doc);
    ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", L"8080", true));
    EXPECT_EQ(
        Compact(doc),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><SETTINGS><Proxy><Port>8080</Port></Proxy></SETTINGS>");
    CXmlSettingsContent reloaded(0);
    // Reading the saved text with type 0 finds SETTINGS as the first element, so the value is
    // found again.
    Read(reloaded, Compact(doc));
    EXPECT_EQ(reloaded.GetValue(L"Proxy", L"Port"), L"8080");
}

TEST(SectionTest, NothingIsCreatedBeforeAnItemOrValueOperationAsks)
{
    CXmlSettingsContent doc(XmlDocUsers);
    EXPECT_EQ(Compact(doc), "");
    // An empty key and a null key read nothing and create no section.
    EXPECT_EQ(doc.GetValueCount(L""), 0);
    EXPECT_EQ(doc.GetValueAt(nullptr, 0), L"");
    EXPECT_EQ(Compact(doc), "");
    // A reading operation with a key creates the empty section, which a save then writes.
    EXPECT_EQ(doc.GetValueCount(L"Bob"), 0);
    EXPECT_EQ(Compact(doc), "<USERS />");
}

TEST(SectionTest, ChangingTheTypeWorksOnAnotherSectionBesideTheFirst)
{
    CXmlSettingsContent doc(XmlDocGroups);
    // The groups section is built first; SetDocType then makes the later calls use USERS, which is
    // appended beside GROUPS.
    ASSERT_TRUE(doc.SetValue(L"staff", L"size", 3, false));
    doc.SetDocType(XmlDocUsers);
    ASSERT_TRUE(doc.SetValue(L"Bob", L"group", L"staff", false));
    EXPECT_EQ(Compact(doc), "<GROUPS><GROUP name=\"staff\"><size>3</size></GROUP></GROUPS>"
                            "<USERS><USER name=\"Bob\"><group>staff</group></USER></USERS>");
    doc.SetDocType(XmlDocGroups);
    EXPECT_EQ(doc.GetInt(L"staff", L"size"), 3);
    // Back on GROUPS, the group's value is found, but Bob's item lives in USERS and so is not
    // seen.
    EXPECT_FALSE(doc.ValueExists(L"Bob", L"group"));
}

TEST(SectionTest, LoadedFileWithAnotherFirstElement)
{
    CXmlSettingsContent doc(XmlDocUsers);
    Read(doc, "<GROUPS><USER name=\"Bob\"><a>1</a></USER></GROUPS>");
    // Items live in USERS, appended after GROUPS...
    EXPECT_EQ(doc.GetItem(L"Bob", false), nullptr);
    ASSERT_NE(doc.GetItem(L"Bob", true), nullptr);
    EXPECT_EQ(Compact(doc),
              "<GROUPS><USER name=\"Bob\"><a>1</a></USER></GROUPS><USERS><USER name=\"Bob\" /></USERS>");
    // ...while DeleteEntry works on the first element, whatever its name.
    EXPECT_TRUE(doc.DeleteEntry(L"bob"));
    EXPECT_EQ(Compact(doc), "<GROUPS /><USERS><USER name=\"Bob\" /></USERS>");
}

TEST(GetItemTest, KeysCompareWithoutTheCaseOfAsciiLettersOnly)
{
    CXmlSettingsContent doc(XmlDocUsers);
    TiXmlElement* bob = doc.GetItem(L"Bob", true);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(doc.GetItem(L"BOB", false), bob);
    EXPECT_EQ(doc.GetItem(L"bob", true), bob);
    // None of the three differently cased lookups added an item: one USER remains, with its first
    // spelling "Bob".
    EXPECT_EQ(Compact(doc), "<USERS><USER name=\"Bob\" /></USERS>");

    TiXmlElement* upper = doc.GetItem(L"\u00C4rger", true);
    ASSERT_NE(upper, nullptr);
    // Ä and ä differ outside ASCII, so they do not match, and the create call below adds a second
    // item.
    EXPECT_EQ(doc.GetItem(L"\u00E4rger", false), nullptr);
    EXPECT_NE(doc.GetItem(L"\u00E4rger", true), upper);
}

TEST(GetItemTest, FirstOfTwoItemsWithOneKeyAndItemsWithoutTheAttributeArePassedOver)
{
    CXmlSettingsContent doc(XmlDocUsers);
    Read(doc,
         "<USERS><USER id=\"A\"/><USER name=\"a\"><n>1</n></USER><USER name=\"A\"><n>2</n></USER></USERS>");
    TiXmlElement* item = doc.GetItem(L"A", false);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->FirstChildElement("n")->GetText(), "1");
}

TEST(GetItemTest, KeylessTypesHaveNoItemElement)
{
    CXmlSettingsContent doc(XmlDocSettings);
    // A keyless type returns null even when asked to create, and RemoveItem finds nothing to
    // remove.
    EXPECT_EQ(doc.GetItem(L"Proxy", true), nullptr);
    EXPECT_FALSE(doc.RemoveItem(L"Proxy"));
}

TEST(GetItemTest, CustomTypeNamesItsSectionItemAndKeyAttribute)
{
    CXmlSettingsContent doc;
    // The arguments give the section name, the item name and the key attribute; the type becomes
    // XmlDocCustom.
    doc.SetCustomType(L"BOOK", L"ENTRY", L"id");
    EXPECT_EQ(doc.GetDocType(), XmlDocCustom);
    ASSERT_NE(doc.GetItem(L"\u00E9t\u00E9", true), nullptr);
    // The non-ASCII key is stored as a UTF-8 attribute value.
    EXPECT_EQ(Compact(doc), "<BOOK><ENTRY id=\"\xC3\xA9t\xC3\xA9\" /></BOOK>");
    // SetDocType keeps the custom names.
    doc.SetDocType(XmlDocUsers);
    doc.SetDocType(XmlDocCustom);
    EXPECT_NE(doc.GetItem(L"\u00E9t\u00E9", false), nullptr);
}

TEST(GetItemTest, CustomTypeWithoutItemNameIsKeyless)
{
    CXmlSettingsContent doc;
    // An empty item name makes the custom type keyless: each key becomes an element of its own
    // below PHONEBOOK, as with SETTINGS.
    doc.SetCustomType(L"PHONEBOOK", L"", L"id");
    EXPECT_EQ(doc.GetItem(L"Anna", true), nullptr);
    ASSERT_TRUE(doc.SetValue(L"Anna", L"phone", L"123", true));
    ASSERT_TRUE(doc.SetValue(L"Ben", L"phone", L"456", true));
    EXPECT_EQ(Compact(doc),
              "<PHONEBOOK><Anna><phone>123</phone></Anna><Ben><phone>456</phone></Ben></PHONEBOOK>");
    EXPECT_EQ(doc.GetValue(L"Ben", L"phone"), L"456");
    EXPECT_EQ(doc.GetValueCount(L"Anna"), 1);
}

TEST(RemoveItemTest, RemovesTheFirstMatchingItemWithItsValues)
{
    CXmlSettingsContent doc(XmlDocUsers);
    Read(doc, "<USERS><USER name=\"A\"><n>1</n></USER><USER name=\"B\"/><USER name=\"a\"/></USERS>");
    // "a" first matches "A", regardless of case, so that item goes together with its <n>, and the
    // later "a" stays.
    EXPECT_TRUE(doc.RemoveItem(L"a"));
    EXPECT_EQ(Compact(doc), "<USERS><USER name=\"B\" /><USER name=\"a\" /></USERS>");
    EXPECT_FALSE(doc.RemoveItem(L"C"));
}

TEST(DeleteEntryTest, KeylessRemovesTheFirstChildOfTheFirstElementWithThatName)
{
    CXmlSettingsContent doc(XmlDocSettings);
    // Keyless DeleteEntry works on the first top-level element, <Config>, not on SETTINGS, and
    // removes only the first <Proxy>; the lowercase <proxy> is not matched.
    Read(doc, "<Config><Proxy>1</Proxy><Proxy>2</Proxy><proxy/></Config><SETTINGS><Proxy/></SETTINGS>");
    EXPECT_TRUE(doc.DeleteEntry(L"Proxy"));
    EXPECT_EQ(Compact(doc), "<Config><Proxy>2</Proxy><proxy /></Config><SETTINGS><Proxy /></SETTINGS>");
    // Nothing matched is still true; a document without an element is false.
    EXPECT_TRUE(doc.DeleteEntry(L"Missing"));
    CXmlSettingsContent empty(XmlDocSettings);
    EXPECT_FALSE(empty.DeleteEntry(L"Proxy"));
    // A document holding only a comment has a node but no element, so the result is false as for
    // an empty one.
    Read(empty, "<!-- only a comment -->");
    EXPECT_FALSE(empty.DeleteEntry(L"Proxy"));
}

TEST(DeleteEntryTest, KeyedRemovesTheMatchingItem)
{
    CXmlSettingsContent doc(XmlDocUsers);
    Read(doc, "<USERS><USER name=\"A\"/><USER name=\"b\"/><USER name=\"B\"/></USERS>");
    // Matching ignores case, so the earlier "b" is removed rather than the exact "B".
    EXPECT_TRUE(doc.DeleteEntry(L"B"));
    EXPECT_EQ(Compact(doc), "<USERS><USER name=\"A\" /><USER name=\"B\" /></USERS>");
}

TEST(ValueCountTest, CountsChildNodesOfEveryKind)
{
    CXmlSettingsContent doc(XmlDocUsers);
    Read(doc, "<USERS><USER name=\"A\"><a>1</a><!-- note --><b/>text</USER></USERS>");
    // Element, comment, element and text node make four children of the item.
    EXPECT_EQ(doc.GetValueCount(L"A"), 4);
    EXPECT_EQ(doc.GetValueCount(L"Missing"), 0);
}

struct ValueAtCase
{
    const char* name;
    int index;
    std::wstring text;
};

void PrintTo(const ValueAtCase& c, std::ostream* out)
{
    *out << c.name;
}

class ValueAtTest : public testing::TestWithParam<ValueAtCase>
{
};

TEST_P(ValueAtTest, GivesTheTextOfTheChildNodeAtTheIndex)
{
    CXmlSettingsContent doc(XmlDocSettings);
    // Mail's four children: an element with UTF-8 text, a comment, an empty element, and an
    // element whose first child is an element.
    ASSERT_TRUE(ReadSettingsText(doc, "<SETTINGS><Mail><server>m\xC3\xBC</server><!--c--><empty/>"
                                      "<list><String>x</String></list></Mail></SETTINGS>"));
    // Guards the table below: indices 0 to 3 are in range, while -1 and 4 test both ends outside
    // it.
    ASSERT_EQ(doc.GetValueCount(L"Mail"), 4);
    EXPECT_EQ(doc.GetValueAt(L"Mail", GetParam().index), GetParam().text);
}

// Trace: index 0 decodes "mü" from UTF-8; index 3 gives "String", the name of the first child
// element of <list>.
INSTANTIATE_TEST_SUITE_P(Table, ValueAtTest,
                         testing::Values(ValueAtCase{"Text", 0, L"m\u00FC"},
                                         // A comment has no child; an element's first child is
                                         // taken whatever its kind.
                                         ValueAtCase{"Comment", 1, L""}, ValueAtCase{"NoChild", 2, L""},
                                         ValueAtCase{"ElementChild", 3, L"String"},
                                         ValueAtCase{"BelowZero", -1, L""}, ValueAtCase{"AtCount", 4, L""}),
                         [](const testing::TestParamInfo<ValueAtCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
