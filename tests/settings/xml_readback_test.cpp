// What a save's accept step takes as reading back the same: a document built through
// TinyXML's interface against the file text a reload would meet.
#include "settings/xml_readback.h"
#include "settings/xml_settings_text.h"

#include <tinyxml/tinyxml.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// The document's one element "a".
TiXmlElement* Element(TiXmlDocument& doc)
{
    return doc.InsertEndChild(TiXmlElement("a"))->ToElement();
}

void AddText(TiXmlNode* parent, const char* text, bool cdata = false)
{
    TiXmlText node(text);
    node.SetCDATA(cdata);
    parent->InsertEndChild(node);
}

struct ReadbackCase
{
    const char* name;
    std::function<void(TiXmlDocument&)> build;
    std::string file; // after the declaration
    bool same;
};

void PrintTo(const ReadbackCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadsBackSameTest : public testing::TestWithParam<ReadbackCase>
{
};

TEST_P(ReadsBackSameTest, ComparesAsTinyXmlReads)
{
    TiXmlDocument doc;
    GetParam().build(doc);
    PutDeclarationFirst(doc);
    EXPECT_EQ(ReadsBackSame(doc, kDeclaration + GetParam().file), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadsBackSameTest,
    testing::Values(
        ReadbackCase{"TextWithItsWhiteSpaceCondensed",
                     [](TiXmlDocument& doc) { AddText(Element(doc), " \t x \n\r y  "); }, "<a>x y</a>", true},
        ReadbackCase{"TextThatLostAWord", [](TiXmlDocument& doc) { AddText(Element(doc), "x y"); },
                     "<a>x</a>", false},
        ReadbackCase{"TextWithoutItsBlank", [](TiXmlDocument& doc) { AddText(Element(doc), "x y"); },
                     "<a>xy</a>", false},
        ReadbackCase{
            "MarksBeforeATextGo",
            [](TiXmlDocument& doc) { AddText(Element(doc), " \xEF\xBB\xBF \xEF\xBF\xBE\xEF\xBF\xBFx"); },
            "<a>x</a>", true},
        ReadbackCase{"MarkInsideATextStays",
                     [](TiXmlDocument& doc) { AddText(Element(doc), "x \xEF\xBB\xBFy"); }, "<a>x y</a>",
                     false},
        // TinyXML takes a lead byte's whole sequence, here with the line break after it.
        ReadbackCase{"LeadByteAtTheEndOfAText", [](TiXmlDocument& doc) { AddText(Element(doc), "x\xC3"); },
                     "<a>x\xC3\n</a>", false},
        ReadbackCase{"CdataKeepsItsWhiteSpace",
                     [](TiXmlDocument& doc) { AddText(Element(doc), " x  y ", true); },
                     "<a><![CDATA[ x  y ]]></a>", true},
        ReadbackCase{"CdataThatLostItsWhiteSpace",
                     [](TiXmlDocument& doc) { AddText(Element(doc), " x  y ", true); },
                     "<a><![CDATA[x y]]></a>", false},
        // TinyXML writes plain texts side by side as one text, and a CDATA text on lines
        // of its own.
        ReadbackCase{"PlainTextsSideBySideAreOneText",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* a = Element(doc);
                         AddText(a, "x ");
                         AddText(a, " y");
                         AddText(a, "  ", true);
                         AddText(a, " z");
                     },
                     "<a>x y\n<![CDATA[  ]]>\nz</a>", true},
        ReadbackCase{"PlainTextsWithoutBlankBetweenThem",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* a = Element(doc);
                         AddText(a, "x");
                         AddText(a, "y");
                     },
                     "<a>x y</a>", false},
        ReadbackCase{"TextWhereAnElementWas",
                     [](TiXmlDocument& doc) { Element(doc)->InsertEndChild(TiXmlElement("b")); }, "<a>b</a>",
                     false},
        ReadbackCase{"AttributesInOrder",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* a = Element(doc);
                         a->SetAttribute("x", "1");
                         a->SetAttribute("y", " 2 ");
                     },
                     "<a x=\"1\" y=\" 2 \" />", true},
        ReadbackCase{"AttributesInAnotherOrder",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* a = Element(doc);
                         a->SetAttribute("x", "1");
                         a->SetAttribute("y", "2");
                     },
                     "<a y=\"2\" x=\"1\" />", false},
        ReadbackCase{"AttributeValueWithoutItsBlanks",
                     [](TiXmlDocument& doc) { Element(doc)->SetAttribute("x", " 1 "); }, "<a x=\"1\" />",
                     false},
        // TinyXML's walk over the attributes, and so its output, stops before one with
        // neither name nor value.
        ReadbackCase{"AttributeWithNeitherNameNorValue",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* a = Element(doc);
                         a->SetAttribute("x", "1");
                         a->SetAttribute("", "");
                     },
                     "<a x=\"1\" />", false},
        // A save never writes the children of a comment.
        ReadbackCase{"ElementBelowAComment",
                     [](TiXmlDocument& doc) {
                         TiXmlNode* comment = Element(doc)->InsertEndChild(TiXmlComment("c"));
                         comment->InsertEndChild(TiXmlElement("b"));
                     },
                     "<a><!--c--></a>", false},
        ReadbackCase{"ElementsAtTheirDepths",
                     [](TiXmlDocument& doc) {
                         Element(doc)->InsertEndChild(TiXmlElement("b"));
                         doc.InsertEndChild(TiXmlElement("c"));
                     },
                     "<a><b /><c /></a>", false},
        // Written as they are, its values are read as attribute values; a later save would
        // write the changed ones.
        ReadbackCase{"DeclarationWithAReference",
                     [](TiXmlDocument& doc) {
                         Element(doc);
                         doc.InsertEndChild(TiXmlDeclaration("1.0", "U&amp;", ""));
                     },
                     "<a /><?xml version=\"1.0\" encoding=\"U&amp;\" ?>", false},
        ReadbackCase{"DeclarationAsWritten",
                     [](TiXmlDocument& doc) {
                         Element(doc);
                         doc.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", "yes"));
                     },
                     "<a /><?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>", true},
        ReadbackCase{"CommentCutShort",
                     [](TiXmlDocument& doc) {
                         Element(doc);
                         doc.InsertEndChild(TiXmlComment("x-->"));
                     },
                     "<a /><!--x-->-->", false},
        ReadbackCase{"FileThatDoesNotLoad", [](TiXmlDocument& doc) { Element(doc); }, "<a>", false}),
    [](const testing::TestParamInfo<ReadbackCase>& info) { return std::string(info.param.name); });

} // namespace
