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

// A new element below parent.
TiXmlElement* Child(TiXmlNode* parent, const char* name)
{
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

// The element "c" of a value below the item "b" of the section "a".
TiXmlElement* Value(TiXmlDocument& doc)
{
    return Child(Child(Element(doc), "b"), "c");
}

void AddText(TiXmlNode* parent, const char* text, bool cdata = false)
{
    TiXmlText node(text);
    node.SetCDATA(cdata);
    parent->InsertEndChild(node);
}

// A value holding the text, then an element.
std::function<void(TiXmlDocument&)> TextBeforeAnElement(const char* text)
{
    return [text](TiXmlDocument& doc) {
        TiXmlElement* c = Value(doc);
        AddText(c, text);
        Child(c, "d");
    };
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
        ReadbackCase{"TextWithItsBlanksCondensed",
                     [](TiXmlDocument& doc) { AddText(Element(doc), "  x   y  "); }, "<a>x y</a>", true},
        // Written as references, they are read back as they are.
        ReadbackCase{"LineBreaksAndTabsStay",
                     [](TiXmlDocument& doc) { AddText(Element(doc), " \t x \n\r  y  "); },
                     "<a>&#x09; x &#x0A;&#x0D; y</a>", true},
        ReadbackCase{"LineBreakThatBecameABlank", [](TiXmlDocument& doc) { AddText(Element(doc), "x\n  y"); },
                     "<a>x y</a>", false},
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
        // A plain text and a CDATA text keep their kinds: a CDATA text holding "]]>" ends
        // there, and the rest reads back as a plain text.
        ReadbackCase{"CdataAndPlainTextAsOneCdata",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* a = Element(doc);
                         AddText(a, "x", true);
                         AddText(a, "y");
                     },
                     "<a><![CDATA[xy]]></a>", false},
        ReadbackCase{"CdataHoldingItsEnd", [](TiXmlDocument& doc) { AddText(Element(doc), "pa55]]>", true); },
                     "<a><![CDATA[pa55]]>]]></a>", false},
        ReadbackCase{"CdataThatIsItsEnd", [](TiXmlDocument& doc) { AddText(Element(doc), "]]>", true); },
                     "<a><![CDATA[]]>]]></a>", false},
        ReadbackCase{"PlainTextsWithoutBlankBetweenThem",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* a = Element(doc);
                         AddText(a, "x");
                         AddText(a, "y");
                     },
                     "<a>x y</a>", false},
        // A text of white space only, in whatever form, is dropped by a load: its element then
        // reads as one without a text, as the library has it.
        ReadbackCase{"EmptyValue", [](TiXmlDocument& doc) { AddText(Value(doc), ""); },
                     "<a><b><c></c></b></a>", true},
        ReadbackCase{"BlankValue", [](TiXmlDocument& doc) { AddText(Value(doc), "   "); },
                     "<a><b><c /></b></a>", true},
        ReadbackCase{"WhiteSpaceValue", [](TiXmlDocument& doc) { AddText(Value(doc), " \r\n\t\v\f "); },
                     "<a><b><c> &#x0D;&#x0A;&#x09;&#x0B;&#x0C; </c></b></a>", true},
        ReadbackCase{"WhiteSpaceAfterAMark",
                     [](TiXmlDocument& doc) { AddText(Value(doc), "\xEF\xBB\xBF\n"); },
                     "<a><b><c>\xEF\xBB\xBF&#x0A;</c></b></a>", true},
        ReadbackCase{"WhiteSpaceBeforeAMark",
                     [](TiXmlDocument& doc) { AddText(Value(doc), "\n\xEF\xBB\xBF"); },
                     "<a><b><c>&#x0A;\xEF\xBB\xBF</c></b></a>", true},
        ReadbackCase{"WhiteSpaceValueKeptByMistake", [](TiXmlDocument& doc) { AddText(Value(doc), "\n"); },
                     "<a><b><c><![CDATA[\n]]></c></b></a>", false},
        ReadbackCase{"BlankTextAfterAnElement",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* c = Value(doc);
                         Child(c, "d");
                         AddText(c, " ");
                     },
                     "<a><b><c><d /></c></b></a>", true},
        // But the readers of a value read its first child: not the element or CDATA text
        // after it.
        ReadbackCase{"BlankTextBeforeAnElement", TextBeforeAnElement(" "), "<a><b><c><d /></c></b></a>",
                     false},
        ReadbackCase{"LineBreakBeforeAnElement", TextBeforeAnElement("\n"),
                     "<a><b><c>&#x0A;\n<d /></c></b></a>", false},
        ReadbackCase{"BlankTextBeforeACdataText",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* c = Value(doc);
                         AddText(c, " ");
                         AddText(c, "x", true);
                     },
                     "<a><b><c><![CDATA[x]]></c></b></a>", false},
        // Below an item the readers count nodes: each text must read back as one.
        ReadbackCase{"TextsBelowAnItem",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* b = Child(Element(doc), "b");
                         AddText(b, " x ");
                         AddText(b, "y", true);
                     },
                     "<a><b>x<![CDATA[y]]></b></a>", true},
        ReadbackCase{"EmptyTextBelowAnItem",
                     [](TiXmlDocument& doc) { AddText(Child(Element(doc), "b"), ""); }, "<a><b /></a>",
                     false},
        ReadbackCase{"LineBreakBelowAnItem",
                     [](TiXmlDocument& doc) { AddText(Child(Element(doc), "b"), "\n"); },
                     "<a><b>&#x0A;</b></a>", false},
        ReadbackCase{"PlainTextsSideBySideBelowAnItem",
                     [](TiXmlDocument& doc) {
                         TiXmlElement* b = Child(Element(doc), "b");
                         AddText(b, "x ");
                         AddText(b, "y");
                     },
                     "<a><b>x y</b></a>", false},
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
        ReadbackCase{"DeclarationWithAReferenceInItsVersion",
                     [](TiXmlDocument& doc) {
                         Element(doc);
                         doc.InsertEndChild(TiXmlDeclaration("1&amp;0", "UTF-8", ""));
                     },
                     "<a /><?xml version=\"1&amp;0\" encoding=\"UTF-8\" ?>", false},
        ReadbackCase{"DeclarationWithAReferenceInItsStandalone",
                     [](TiXmlDocument& doc) {
                         Element(doc);
                         doc.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", "y&amp;"));
                     },
                     "<a /><?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"y&amp;\" ?>", false},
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
