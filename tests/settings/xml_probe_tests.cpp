// The nesting probe against TinyXML itself: what it predicts must be what the library
// does, including on malformed text that a plain tag count would misjudge.
#include "settings/xml_probe.h"

#include "tests/support/xml_oracle.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Nested(int depth, const std::string& inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<n>";
    }
    text += inner;
    for (int i = 0; i < depth; ++i) {
        text += "</n>";
    }
    return text;
}

std::string Repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

XmlProbeResult Probe(const std::string& text, int limit = kMaxXmlDepth)
{
    return ProbeXml(text.data(), text.size(), limit);
}

struct DepthCase
{
    const char* name;
    std::string text;
    bool safe;
};

TEST(XmlProbe, AcceptsNestingUpToTheLimitAndRejectsDeeper)
{
    const DepthCase cases[] = {
        {"statistics", "<statistics><entry service=\"a\"/><entry/></statistics>", true},
        {"256 deep", Nested(256), true},
        {"257 deep", Nested(257), false},
        {"257 deep, never closed", Repeat("<n>", 257), false},
        {"many siblings", "<r>" + Repeat("<e a='1' b=\"2\"/>", 5000) + "</r>", true},
        // TinyXML keeps "/>" inside a quoted value: every <a> stays open.
        {"self-close inside quotes", "<r>" + Repeat("<a x=\"/>\">", 300), false},
        {"closing tag inside quotes", "<r>" + Repeat("<a x='</a>'>", 300), false},
        // In UTF-8 mode TinyXML steps over a lead byte's sequence, quote and tag end included.
        {"UTF-8 lead byte eats the quote", "<?xml version=\"1.0\"?><r>" + Repeat("<a x=\"\xF0\"/>\">", 300),
         false},
        {"UTF-8 lead byte eats the end tag", "<?xml version=\"1.0\"?><r>" + Repeat("<a>\xE0</a>", 300),
         false},
        {"BOM makes UTF-8", "\xEF\xBB\xBF<r>" + Repeat("<a>\xE0</a>", 300), false},
        {"same bytes without UTF-8", "<r>" + Repeat("<a>\xE0</a>", 300) + "</r>", true},
        {"comments and CDATA do not nest", "<r>" + Repeat("<!-- <a> --><![CDATA[<a>]]>", 300) + "</r>", true},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlProbeResult result = Probe(c.text);
        EXPECT_EQ(result.safe, c.safe);
        // The verdict follows what TinyXML really does with the text.
        const XmlOracle oracle = RunTinyXml(c.text);
        if (c.safe) {
            EXPECT_EQ(result.streamed, oracle.streamed);
            EXPECT_EQ(result.depth, oracle.depth);
        } else {
            EXPECT_GT(oracle.depth, kMaxXmlDepth);
        }
    }
}

// count attributes with distinct names.
std::string Attributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    }
    return text;
}

TEST(XmlProbe, BoundsTheAttributesOfOneElement)
{
    const std::string atBound = Attributes(kMaxXmlAttributes);
    const std::string overBound = Attributes(kMaxXmlAttributes + 1);
    const DepthCase cases[] = {
        {"root at the bound", "<r" + atBound + "/>", true},
        {"root over it", "<r" + overBound + "/>", false},
        {"nested element over it", "<r><e/><e" + overBound + "></e></r>", false},
        {"many elements at the bound", "<r>" + Repeat("<e" + atBound + "/>", 100) + "</r>", true},
        // Not streamed in, so never parsed.
        {"over it after the root", "<r/><e" + overBound + "/>", true},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlProbeResult result = Probe(c.text);
        EXPECT_EQ(result.safe, c.safe);
        if (c.safe) {
            EXPECT_EQ(result.streamed, RunTinyXml(c.text).streamed);
        }
    }
}

TEST(XmlProbe, RejectsTextsTinyXmlCannotReadWithinItsBuffer)
{
    const char* const cases[] = {
        // A lead byte at the end of a value or text: the step lands past the terminating NUL.
        "<?xml version=\"1.0\"?><a x=\"\xF0",
        "<?xml version=\"1.0\"?><a x='ab\xE2",
        "<?xml version=\"1.0\"?><a>text\xF3",
        "\xEF\xBB\xBF<a x=\"\xC3",
        // A closing tag that runs into a CDATA opening trips an assertion in the stream input.
        "<a>< /<![CDATA[x]]></a>",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Probe(text).safe);
    }
}

TEST(XmlProbe, MeasuresWhatTheStreamInputTakes)
{
    const struct
    {
        std::string text;
        size_t streamed;
    } cases[] = {
        {"<r/>trailing", 4},
        {"  <?xml version='1.0'?><!-- c --><r><e/></r><r2/>", 44},
        {"no markup at all", 16},
        {"<r><e>", 6},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const XmlProbeResult result = Probe(c.text);
        EXPECT_TRUE(result.safe);
        EXPECT_EQ(result.streamed, c.streamed);
        EXPECT_EQ(RunTinyXml(c.text).streamed, c.streamed);
    }
}

// Text built from the pieces that steer TinyXML's tokenizer. A safe verdict must match
// what TinyXML then does: the same number of characters streamed, and no deeper nesting
// than measured.
TEST(XmlProbe, AgreesWithTinyXmlOnRandomMarkup)
{
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = RandomMarkup(random);
        const XmlProbeResult result = Probe(text, 8);
        if (!result.safe) {
            continue;
        }
        const XmlOracle oracle = RunTinyXml(text);
        ASSERT_EQ(result.streamed, oracle.streamed) << text;
        ASSERT_LE(oracle.depth, result.depth) << text;
    }
}

// TinyXML is the oracle: a name counts when an element of that name, printed and parsed
// again, comes back whole under the same name.
bool TinyXmlReadsBack(const std::string& name)
{
    TiXmlDocument doc;
    doc.Parse(("<" + name + "/>").c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.RootElement();
    return !doc.Error() && root && root->ValueStr() == name && !root->NextSibling();
}

TEST(XmlName, AgreesWithTinyXmlsParser)
{
    // Octal escapes: a hex escape would take the letters after it.
    const std::string names[] = {
        "a", "Proxy", "_x", "x1", "a-b.c:d", "\303\274ber", "\177", "a\342\202\254", "", "1st", "-a", ".a",
        ":a", "a b", "a<b", "a>", "a/", "a=b", "a\"b", "a'b", "a&b", "a\tb", "!--a", "?a", "a\001",
        // Byte order marks are white space to the parser, but not within a name.
        "\357\273\277", "\357\273\277ab", "\357\277\276a", "\357\277\277a", "a\357\273\277", "\357\273\276"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsXmlName(name), TinyXmlReadsBack(name));
    }
    EXPECT_FALSE(IsXmlName(std::string("a\0b", 3)));

    // Every byte as the first and as a later character.
    for (int c = 1; c < 256; ++c) {
        const std::string first(1, static_cast<char>(c));
        const std::string later = "a" + first;
        SCOPED_TRACE(c);
        EXPECT_EQ(IsXmlName(first), TinyXmlReadsBack(first));
        EXPECT_EQ(IsXmlName(later), TinyXmlReadsBack(later));
    }
}

} // namespace
