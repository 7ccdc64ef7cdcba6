// A settings file's text as load and save see it: line ends, the end at a NUL, the XML
// probe's refusals, and the declaration a save puts first.
#include "settings/settings_file_messages.h"
#include "settings/xml_probe.h"
#include "settings/xml_settings_content.h"
#include "settings/xml_settings_text.h"

#include "tests/support/xml_oracle.h"

#include <tinyxml/tinyxml.h>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace {

// An element with count attributes, as a file holds it and as the document prints it.
std::string ManyAttributes(int count, const char* quote, const char* end)
{
    std::string text = "<a";
    for (int i = 0; i < count; ++i) {
        text += " n" + std::to_string(i) + "=" + quote + "1" + quote;
    }
    return text + end;
}

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<n>";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</n>";
    }
    return text;
}

// Nested as the document prints it: the innermost element is empty.
std::string NestedPrinted(int depth)
{
    std::string text = Nested(depth - 1);
    return text.insert(3 * static_cast<std::size_t>(depth - 1), "<n />");
}

struct TextCase
{
    const char* name;
    std::string bytes;
    std::string content; // what the document holds afterwards
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadTextTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(ReadTextTest, ParsesTheTextAsAFileLoadDoes)
{
    TiXmlDocument doc;
    ASSERT_TRUE(ReadSettingsText(doc, GetParam().bytes)) << doc.ErrorDesc();
    EXPECT_FALSE(doc.Error());
    EXPECT_EQ(Compact(doc), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadTextTest,
                         testing::Values(
                             // Attribute values keep their line breaks, so they show what became of CR.
                             TextCase{"CrLf", "<a v=\"1\r\n2\"/>", "<a v=\"1&#x0A;2\" />"},
                             TextCase{"LoneCr", "<a v=\"1\r2\"/>", "<a v=\"1&#x0A;2\" />"},
                             TextCase{"CrCrLf", "<a v=\"1\r\r\n2\"/>", "<a v=\"1&#x0A;&#x0A;2\" />"},
                             // Nothing is lost in white space and NUL bytes after the last element.
                             TextCase{"NulsAndBlanksAfterTheEnd", std::string("<a/>\0 \r\n\0\0", 9), "<a />"},
                             TextCase{"ByteOrderMark", "\xEF\xBB\xBF<a>\xC3\xBC</a>", "<a>\xC3\xBC</a>"},
                             TextCase{"SeveralTopLevelElements", "<?xml version=\"1.0\"?><A/><!--c--><B/>",
                                      "<?xml version=\"1.0\" ?><A /><!--c--><B />"},
                             TextCase{"DepthAtTheBound", Nested(kMaxXmlDepth), NestedPrinted(kMaxXmlDepth)},
                             // The bound on a server reply's attributes is no bound of a file.
                             TextCase{"ManyAttributes", ManyAttributes(20 * kMaxXmlAttributes, "'", "/>"),
                                      ManyAttributes(20 * kMaxXmlAttributes, "\"", " />")}),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return std::string(info.param.name);
                         });

class RefusedTextTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(RefusedTextTest, FailsWithItsErrorSetKeepingWhatWasRead)
{
    CXmlSettingsContent doc(XmlDocUsers);
    ASSERT_TRUE(doc.SetValue(L"old", L"v", L"1", true));
    EXPECT_FALSE(ReadSettingsText(doc, GetParam().bytes));
    EXPECT_TRUE(doc.Error());
    EXPECT_NE(doc.ErrorId(), 0);
    EXPECT_EQ(Compact(doc), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedTextTest,
    testing::Values(TextCase{"TooDeep", Nested(kMaxXmlDepth + 1), ""},
                    // Far too deep for the stack, if it were parsed.
                    TextCase{"FarTooDeep",
                             [] {
                                 std::string text;
                                 for (int i = 0; i < 200000; ++i) {
                                     text += "<a>";
                                 }
                                 return text;
                             }(),
                             ""},
                    TextCase{"ManyClosedLevels", Nested(100000), ""},
                    // In UTF-8, TinyXML steps over a lead byte's whole sequence, past the end.
                    TextCase{"LeadByteAtTheEndOfAnAttribute", "\xEF\xBB\xBF<a b=\"\xF0", ""},
                    TextCase{"LeadByteAtTheEndOfAText", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE2",
                             ""},
                    // TinyXML's own errors; what it read before the error stays.
                    TextCase{"Empty", "", ""}, TextCase{"OnlySpace", " \r\n", ""},
                    TextCase{"NulFirst", std::string("\0<a/>", 5), ""},
                    TextCase{"Unclosed", "<a><b></a>", "<a><b /></a>"},
                    // TinyXML stops without an error at text outside every element and at a
                    // NUL; what it read stays, and the rest of the file is missing from it.
                    TextCase{"NulBetweenElements", std::string("<a/>\0<b/>", 9), "<a />"},
                    TextCase{"TextBetweenElements", "<a/>\nline\n<b/>", "<a />"},
                    TextCase{"TextBeforeTheRoot", "<?xml version=\"1.0\"?>x<a/>", "<?xml version=\"1.0\" ?>"},
                    TextCase{"OnlyText", "\xEF\xBB\xBF x", ""},
                    // The first '>' ends the DOCTYPE node, and the rest of its subset is text.
                    TextCase{"DoctypeWithAnInternalSubset", "<!DOCTYPE USERS [ <!ENTITY co \"x\"> ]><USERS/>",
                             "<!DOCTYPE USERS [ <!ENTITY co \"x\">"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A file with nothing in it is TinyXML's empty document; one with more is not, even when
// TinyXML read none of it, for a load must not take it for one that can be written over.
TEST(RefusedTextTest, OnlyAFileOfNothingIsAnEmptyDocument)
{
    const struct
    {
        std::string bytes;
        bool empty;
    } cases[] = {
        {"", true},
        {"\r\n", true},
        {"  \t\v\f ", true},
        {"\xEF\xBB\xBF", true},
        {std::string("\0\0\0", 3), true},
        {std::string("\xEF\xBB\xBF \0\r\n\0", 8), true},
        {"x", false},
        {std::string("\0<a/>", 5), false},
        {std::string(" \0 x", 4), false},
        {"\xEF\xBB\xBF\xEF\xBB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        TiXmlDocument doc;
        EXPECT_FALSE(ReadSettingsText(doc, c.bytes));
        EXPECT_TRUE(doc.Error());
        EXPECT_EQ(doc.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, c.empty) << doc.ErrorDesc();
    }
}

TEST(RefusedTextTest, TheNextGoodTextClearsTheError)
{
    TiXmlDocument doc;
    EXPECT_FALSE(ReadSettingsText(doc, Nested(kMaxXmlDepth + 1)));
    EXPECT_TRUE(ReadSettingsText(doc, "<a/>"));
    EXPECT_FALSE(doc.Error());
}

// Markup built from the pieces that steer TinyXML's parser. Where the probe of a whole
// document finds it safe, the parser reaches no deeper nesting than the probe measured.
TEST(RefusedTextTest, ProbeOfAWholeDocumentAgreesWithTheParser)
{
    std::mt19937 random(20240612);
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = RandomMarkup(random);
        const XmlProbeResult result = ProbeXmlDocument(text.c_str(), text.size(), 8);
        EXPECT_EQ(result.streamed, text.size());
        if (!result.safe) {
            continue;
        }
        TiXmlDocument doc;
        doc.Parse(text.c_str());
        ASSERT_LE(ElementDepth(doc), result.depth) << text;
        ++parsed;
    }
    EXPECT_GT(parsed, 1000);
}

struct DeclarationCase
{
    const char* name;
    std::string before;
    std::string after;
};

void PrintTo(const DeclarationCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeclarationTest : public testing::TestWithParam<DeclarationCase>
{
};

TEST_P(DeclarationTest, SaveDeclarationComesFirst)
{
    TiXmlDocument doc;
    if (!GetParam().before.empty()) {
        ASSERT_TRUE(ReadSettingsText(doc, GetParam().before));
    }
    PutDeclarationFirst(doc);
    EXPECT_EQ(Compact(doc), GetParam().after);
    // A second save changes nothing more.
    PutDeclarationFirst(doc);
    EXPECT_EQ(Compact(doc), GetParam().after);
}

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

INSTANTIATE_TEST_SUITE_P(
    Table, DeclarationTest,
    testing::Values(DeclarationCase{"EmptyDocument", "", kDeclaration},
                    DeclarationCase{"BeforeTheFirstElement", "<A/>", std::string(kDeclaration) + "<A />"},
                    DeclarationCase{"OverwritesAnotherVersionAndEncoding",
                                    "<?xml version=\"1.1\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><A/>",
                                    std::string(kDeclaration) + "<A />"},
                    // Only a declaration that is the first node is taken over.
                    DeclarationCase{"AfterAComment", "<!--c--><?xml version=\"1.1\"?><A/>",
                                    std::string(kDeclaration) + "<!--c--><?xml version=\"1.1\" ?><A />"}),
    [](const testing::TestParamInfo<DeclarationCase>& info) { return std::string(info.param.name); });

TEST(SettingsFileMessagesTest, HoldsTheSevenTexts)
{
    const wchar_t* const expected[kSettingsFileMessageCount] = {
        L"Error: Unable to open ini file",
        L"Error: Unable to save ini file",
        L"Error: Unable to locate specified section",
        L"Error: Unable to locate specified key",
        L"Error: Unable to locate specified attribute",
        L"Warning: unknown extension",
        L"Warning: end string delimiter not found",
    };
    for (int i = 0; i < kSettingsFileMessageCount; ++i) {
        EXPECT_EQ(SettingsFileMessages[i], expected[i]) << i;
    }
}

} // namespace
