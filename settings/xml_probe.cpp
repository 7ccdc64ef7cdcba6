/*
 * Walks a text the way TinyXML would read it, to tell whether reading stays within a nesting depth
 * and an attribute count and never runs past the text's end, and how much its stream input would
 * take. ProbeXml first runs StreamMirror to find the prefix the stream input takes and the depth
 * it reaches, then runs ParseMirror over only that prefix. ProbeXmlDocument runs ParseMirror alone
 * over the whole text with no attribute limit. Both mirrors stop as soon as m_safe turns false.
 * The remaining helpers decide white space, XML names and the condensed form of a text.
 */
#include "settings/xml_probe.h"

#include <cstring>
#include <initializer_list>
#include <limits>

// Each step below mirrors a routine of TinyXML 2.6.2 (TIXML_USE_STL, white space
// condensed), so that the nesting measured here is the nesting TinyXML reaches, including
// on malformed text where a simpler count would see an element close that TinyXML keeps
// open. Positions are indices; kNull stands for TinyXML's null pointer. The text ends with
// a NUL at index n, as TinyXML's buffer does.

namespace {

const size_t kNull = static_cast<size_t>(-1);

bool IsAsciiAlpha(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(int c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// TinyXML takes every byte from 0x7F up for a letter.
bool IsNameStart(unsigned char c)
{
    return c >= 127 || IsAsciiAlpha(c) || c == '_';
}

bool IsNameChar(unsigned char c)
{
    return c >= 127 || IsAsciiAlpha(c) || IsDigit(c) || c == '_' || c == '-' || c == '.' || c == ':';
}

int LowerAscii(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The bytes TinyXML's UTF-8 mode steps over for one character.
size_t Utf8Length(unsigned char c)
{
    // Bytes 0xC0, 0xC1, 0xF5 and above, and continuation bytes, all count as one byte, as ASCII
    // does.
    if (c >= 0xC2 && c <= 0xDF) {
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        return 4;
    }
    return 1;
}

struct Text
{
    const unsigned char* s;
    size_t n;

    // Reading at or beyond n gives 0, so lookahead past the end sees the terminating NUL without
    // reading s.
    unsigned char At(size_t i) const { return i < n ? s[i] : 0; }

    // StringEqual: the text at p begins with tag.
    bool Begins(size_t p, const char* tag, bool ignoreCase = false) const
    {
        // A text that ends before tag does returns false; with ignoreCase only ASCII letters are
        // folded, so "<?XML" matches "<?xml".
        for (; *tag; ++tag, ++p) {
            const unsigned char c = At(p);
            if (c == 0) {
                return false;
            }
            const int tagChar = static_cast<unsigned char>(*tag);
            if (ignoreCase ? LowerAscii(c) != LowerAscii(tagChar) : c != tagChar) {
                return false;
            }
        }
        return true;
    }

    size_t Find(unsigned char c, size_t from) const
    {
        for (size_t i = from; i < n; ++i) {
            if (s[i] == c) {
                return i;
            }
        }
        return kNull;
    }
};

enum class Node
{
    None,
    Declaration,
    Comment,
    Cdata,
    Unknown,
    Element
};

// U+FEFF, U+FFFE or U+FFFF in UTF-8 at p, which TinyXML skips where it skips white space.
bool IsMarkAt(const Text& t, size_t p)
{
    return t.At(p) == 0xEF && ((t.At(p + 1) == 0xBB && t.At(p + 2) == 0xBF) ||
                               (t.At(p + 1) == 0xBF && (t.At(p + 2) == 0xBE || t.At(p + 2) == 0xBF)));
}

// SkipWhiteSpace; in UTF-8 mode byte order marks count as white space.
size_t SkipSpace(const Text& t, size_t p, bool utf8)
{
    // A position at the end of the text gives kNull, not the end index, so callers read kNull as
    // both failure and end of text.
    if (p == kNull || t.At(p) == 0) {
        return kNull;
    }
    while (t.At(p)) {
        if (utf8 && IsMarkAt(t, p)) {
            p += 3;
            continue;
        }
        if (!IsXmlWhiteSpace(t.At(p))) {
            break;
        }
        ++p;
    }
    return p;
}

// Classifies the node that begins at p after white space. "<!--" and "<![CDATA[" must be tested
// before the plain "<!" that also matches them. A '<' followed by anything that cannot start a
// name, "</" or "<1" for instance, counts as Unknown.
Node Identify(const Text& t, size_t p, bool utf8)
{
    p = SkipSpace(t, p, utf8);
    if (p == kNull || t.At(p) != '<') {
        return Node::None;
    }
    if (t.Begins(p, "<?xml", true)) {
        return Node::Declaration;
    }
    if (t.Begins(p, "<!--")) {
        return Node::Comment;
    }
    if (t.Begins(p, "<![CDATA[")) {
        return Node::Cdata;
    }
    if (t.Begins(p, "<!")) {
        return Node::Unknown;
    }
    return IsNameStart(t.At(p + 1)) ? Node::Element : Node::Unknown;
}

// The stream input (operator>> and the StreamIn routines): what it takes from the stream
// and how deep its element recursion goes.
class StreamMirror
{
public:
    StreamMirror(const Text& text, int limit) : m_text(text), m_limit(limit) {}

    void Run()
    {
        // Bytes before the first '<' are taken and dropped; a NUL byte or the end stops the read
        // before any tag.
        for (;;) {
            if (!Good()) {
                return;
            }
            const int c = Peek();
            if (c == '<') {
                break;
            }
            if (c <= 0) {
                return;
            }
            Get();
        }
        while (Good()) {
            // The tag is collected up to, not including, its '>'; a NUL byte is taken and ends the
            // collection early.
            const size_t tagIndex = m_pos;
            while (Good() && Peek() != '>') {
                if (Get() <= 0) {
                    break;
                }
            }
            if (Good()) {
                // Identify sees only the bytes taken so far, since Tag ends at m_pos, and never
                // the '>' still waiting in the stream.
                const Node kind = Identify(Tag(), tagIndex, false);
                if (kind == Node::None) {
                    return;
                }
                Stream(kind);
                // Declarations, comments and unknown nodes are followed by further reading; the
                // first element ends the input, and its end is what Taken reports.
                if (!m_safe || kind == Node::Element) {
                    return;
                }
            }
        }
    }

    bool Safe() const { return m_safe; }
    int Deepest() const { return m_deepest; }
    size_t Taken() const { return m_pos; }

private:
    bool Good() const { return !m_eof; }

    // End of stream is noticed only when a read is tried at n: after the last byte is taken, Good
    // stays true until the next Peek.
    int Peek()
    {
        if (m_pos >= m_text.n) {
            m_eof = true;
            return -1;
        }
        return m_text.s[m_pos];
    }

    int Get()
    {
        const int c = Peek();
        if (c >= 0) {
            ++m_pos;
        }
        return c;
    }

    // What the stream input has collected so far.
    Text Tag() const { return Text{m_text.s, m_pos}; }

    bool TagEndsWith(const char* tail) const
    {
        const size_t length = std::strlen(tail);
        return m_pos >= length && std::memcmp(m_text.s + m_pos - length, tail, length) == 0;
    }

    void Stream(Node kind)
    {
        switch (kind) {
        case Node::Declaration:
        case Node::Unknown:
            while (Good()) {
                const int c = Get();
                // Declarations and unknown nodes end at the first '>', even one inside a quoted
                // value.
                if (c <= 0 || c == '>') {
                    return;
                }
            }
            return;
        case Node::Comment:
            while (Good()) {
                const int c = Get();
                // The '>' must complete "-->": in "<!-- a > b -->" the first '>' is taken and
                // passed over because the taken text then ends in " >".
                if (c <= 0 || (c == '>' && TagEndsWith("-->"))) {
                    return;
                }
            }
            return;
        case Node::Cdata:
            while (Good()) {
                // Peek comes before Get, so a NUL byte inside CDATA is left in the stream rather
                // than taken.
                const int c = Peek();
                if (c <= 0) {
                    return;
                }
                Get();
                if (c == '>' && TagEndsWith("]]>")) {
                    return;
                }
            }
            return;
        case Node::Element:
            StreamElement();
            return;
        case Node::None:
            return;
        }
    }

    void StreamElement()
    {
        // The depth is counted before the limit check, so Deepest reports limit + 1 on failure:
        // with limit 2, a third nested element gives 3 and m_safe false.
        if (++m_depth > m_deepest) {
            m_deepest = m_depth;
        }
        if (m_depth > m_limit) {
            m_safe = false;
            return;
        }
        StreamElementContent();
        --m_depth;
    }

    void StreamElementContent()
    {
        while (Good()) {
            const int c = Get();
            if (c <= 0) {
                return;
            }
            if (c == '>') {
                break;
            }
        }
        // The checks look at everything taken so far: a tag ending "/>", as in "<a/>", has no
        // content, and a read that ran out before a '>' ends here.
        if (m_pos < 3 || TagEndsWith("/>") || !TagEndsWith(">")) {
            return;
        }
        for (;;) {
            while (Good()) {
                const int c = Peek();
                if (c <= 0 || !IsXmlWhiteSpace(c)) {
                    break;
                }
                Get();
            }
            if (Good() && Peek() != '<') {
                while (Good()) {
                    const int c = Peek();
                    if (c == '<' || c <= 0) {
                        break;
                    }
                    Get();
                }
                continue;
            }
            if (!Good()) {
                return;
            }
            const size_t tagIndex = m_pos;
            bool closingTag = false;
            bool firstCharFound = false;
            // Collects the tag up to its '>' without taking it; the first byte that is neither '<'
            // nor white space tells whether it is a closing tag.
            for (;;) {
                if (!Good()) {
                    return;
                }
                const int c = Peek();
                if (c <= 0) {
                    return;
                }
                if (c == '>') {
                    break;
                }
                Get();
                // A CDATA opening breaks off collection early, so Stream takes the section by its
                // own rule, which lets '>' appear inside it.
                if (c == '[' && TagEndsWith("<![CDATA[")) {
                    // TinyXML asserts that a closing tag never gets here.
                    if (closingTag) {
                        m_safe = false;
                        return;
                    }
                    break;
                }
                if (!firstCharFound && c != '<' && !IsXmlWhiteSpace(c)) {
                    firstCharFound = true;
                    closingTag = c == '/';
                }
            }
            // The name after "</" is not compared: any closing tag ends the current element, and
            // its '>' is taken.
            if (closingTag) {
                if (Good()) {
                    Get();
                }
                return;
            }
            const Node kind = Identify(Tag(), tagIndex, false);
            if (kind == Node::None) {
                return;
            }
            Stream(kind);
            if (!m_safe) {
                return;
            }
        }
    }

    Text m_text;
    int m_limit;
    size_t m_pos = 0;
    // Set only by Peek reading at or past n, like a stream's end-of-file flag.
    bool m_eof = false;
    bool m_safe = true;
    int m_depth = 0;
    int m_deepest = 0;
};

enum class Encoding
{
    Unknown,
    Utf8,
    Legacy
};

// TiXmlDocument::Parse over the streamed text, in one encoding. A declaration met while
// the encoding is still unknown decides the encoding of the rest; rather than evaluate its
// attribute, the rest is followed in both encodings.
class ParseMirror
{
public:
    ParseMirror(const Text& text, int limit, int maxAttributes, Encoding encoding)
        : m_text(text), m_limit(limit), m_maxAttributes(maxAttributes), m_encoding(encoding)
    {
    }

    void Run()
    {
        if (At(0) == 0) {
            return;
        }
        // A leading UTF-8 byte order mark fixes the encoding at once, so no later declaration can
        // split the walk.
        if (At(0) == 0xEF && At(1) == 0xBB && At(2) == 0xBF) {
            m_encoding = Encoding::Utf8;
        }
        Document(0);
    }

    bool Safe() const { return m_safe; }
    int Deepest() const { return m_deepest; }

private:
    unsigned char At(size_t i) const { return m_text.At(i); }
    bool Utf8() const { return m_encoding == Encoding::Utf8; }
    size_t Skip(size_t p) const { return SkipSpace(m_text, p, Utf8()); }

    void Document(size_t p)
    {
        p = Skip(p);
        while (p != kNull && At(p)) {
            const Node kind = Identify(m_text, p, Utf8());
            if (kind == Node::None) {
                return;
            }
            p = ParseNode(kind, p);
            if (!m_safe) {
                return;
            }
            // Only the first declaration met while the encoding is unknown splits the walk; the
            // rest of the document is left to the two copies.
            if (m_encoding == Encoding::Unknown && kind == Node::Declaration) {
                FollowBothEncodings(p);
                return;
            }
            p = Skip(p);
        }
    }

    void FollowBothEncodings(size_t p)
    {
        // Each copy starts at p with depth 0 and a fixed encoding, so it never splits again; the
        // larger depth is kept, and m_safe stays true only if it does in both copies.
        for (Encoding encoding : {Encoding::Utf8, Encoding::Legacy}) {
            ParseMirror rest(m_text, m_limit, m_maxAttributes, encoding);
            rest.Document(p);
            if (rest.m_deepest > m_deepest) {
                m_deepest = rest.m_deepest;
            }
            m_safe = m_safe && rest.m_safe;
        }
    }

    size_t ParseNode(Node kind, size_t p)
    {
        switch (kind) {
        case Node::Declaration:
            return ParseDeclaration(p);
        case Node::Comment:
            return ParseComment(p);
        case Node::Cdata:
            return ParseCdata(p);
        case Node::Unknown:
            return ParseUnknown(p);
        case Node::Element:
            return ParseElement(p);
        case Node::None:
            break;
        }
        return kNull;
    }

    size_t ParseElement(size_t p)
    {
        if (++m_depth > m_deepest) {
            m_deepest = m_depth;
        }
        if (m_depth > m_limit) {
            m_safe = false;
            return kNull;
        }
        const size_t end = ParseElementContent(p);
        --m_depth;
        return end;
    }

    size_t ParseElementContent(size_t p)
    {
        p = Skip(p);
        if (p == kNull || At(p) != '<') {
            return kNull;
        }
        // White space after '<' is skipped too, so "< a>" is read as element a.
        p = Skip(p + 1);
        const size_t nameStart = p;
        p = ReadName(p);
        if (p == kNull || At(p) == 0) {
            return kNull;
        }
        const size_t nameLength = p - nameStart;
        // A repeated attribute name stops TinyXML; going on here can only find more.
        int attributes = 0;
        for (;;) {
            p = Skip(p);
            if (p == kNull || At(p) == 0) {
                return kNull;
            }
            if (At(p) == '/') {
                // An empty element "<a/>" ends right after its '>'; a '/' followed by anything
                // else fails.
                return At(p + 1) == '>' ? p + 2 : kNull;
            }
            if (At(p) == '>') {
                p = ReadValue(p + 1);
                // After the content, the end tag must start with "</" and the element's name.
                // EndTagAt compares only the name's length, so for element a the text "</ab>"
                // passes here and then fails when 'b' stands where '>' should be.
                if (!m_safe || p == kNull || At(p) == 0 || !EndTagAt(p, nameStart, nameLength)) {
                    return kNull;
                }
                p = Skip(p + 2 + nameLength);
                return p != kNull && At(p) == '>' ? p + 1 : kNull;
            }
            p = ParseAttribute(p);
            if (!m_safe || p == kNull || At(p) == 0) {
                return kNull;
            }
            // Counted after each attribute, so maxAttributes 2 lets two attributes pass and the
            // third sets m_safe false.
            if (++attributes > m_maxAttributes) {
                m_safe = false;
                return kNull;
            }
        }
    }

    bool EndTagAt(size_t p, size_t nameStart, size_t nameLength) const
    {
        if (At(p) != '<' || At(p + 1) != '/') {
            return false;
        }
        for (size_t i = 0; i < nameLength; ++i) {
            if (At(p + 2 + i) != At(nameStart + i)) {
                return false;
            }
        }
        return true;
    }

    size_t ReadValue(size_t p)
    {
        // Text runs and child nodes alternate until "</" is met; the returned position is that
        // '<', left for EndTagAt.
        p = Skip(p);
        while (p != kNull && At(p)) {
            if (At(p) != '<') {
                p = ParseText(p);
            } else {
                if (m_text.Begins(p, "</")) {
                    return p;
                }
                p = ParseNode(Identify(m_text, p, Utf8()), p);
            }
            if (!m_safe) {
                return kNull;
            }
            p = Skip(p);
        }
        return p;
    }

    size_t ReadName(size_t p) const
    {
        if (p == kNull || !IsNameStart(At(p))) {
            return kNull;
        }
        while (IsNameChar(At(p))) {
            ++p;
        }
        return p;
    }

    size_t ParseAttribute(size_t p)
    {
        p = Skip(p);
        p = ReadName(p);
        if (p == kNull || At(p) == 0) {
            return kNull;
        }
        p = Skip(p);
        if (p == kNull || At(p) != '=') {
            return kNull;
        }
        p = Skip(p + 1);
        if (p == kNull || At(p) == 0) {
            return kNull;
        }
        // A quoted value runs to the matching quote, with entities and multi-byte sequences
        // stepped over whole by ReadText.
        if (At(p) == '\'') {
            return ReadText(p + 1, false, "'");
        }
        if (At(p) == '"') {
            return ReadText(p + 1, false, "\"");
        }
        // An unquoted value runs to white space, '/' or '>'; a quote inside it, as in a=b"c, fails
        // the attribute.
        while (At(p) && !IsXmlWhiteSpace(At(p)) && At(p) != '/' && At(p) != '>') {
            if (At(p) == '\'' || At(p) == '"') {
                return kNull;
            }
            ++p;
        }
        return p;
    }

    size_t ParseText(size_t p)
    {
        p = ReadText(p, true, "<");
        // ReadText has consumed the '<' that ended the text, so stepping back one leaves it for
        // ReadValue's next tag.
        return p != kNull && At(p) ? p - 1 : kNull;
    }

    size_t ReadText(size_t p, bool trimWhiteSpace, const char* endTag)
    {
        if (trimWhiteSpace) {
            p = Skip(p);
        }
        // The end tag is tested only at character boundaries, so a '<' inside a stepped-over
        // multi-byte sequence or entity never ends the text.
        while (p != kNull && At(p) && !m_text.Begins(p, endTag)) {
            p = trimWhiteSpace && IsXmlWhiteSpace(At(p)) ? p + 1 : GetChar(p);
        }
        if (!m_safe) {
            return kNull;
        }
        // Past a found end tag the text must go on: a text whose end tag is its last bytes still
        // gives kNull.
        if (p != kNull && At(p)) {
            p += std::strlen(endTag);
        }
        return p != kNull && At(p) ? p : kNull;
    }

    // Steps over one character. TinyXML's UTF-8 mode steps over a lead byte's whole
    // sequence without looking at the bytes it skips, so a lead byte near the end would
    // take it past the text's terminating NUL.
    size_t GetChar(size_t p)
    {
        const unsigned char c = At(p);
        const size_t length = Utf8() ? Utf8Length(c) : 1;
        if (length == 1) {
            return c == '&' ? GetEntity(p) : p + 1;
        }
        // With n = 10, a lead byte 0xE2 at index 8 needs indices 8 to 10, one past the NUL at 10,
        // so m_safe turns false; at index 7 the step stops exactly on the NUL.
        if (p + length > m_text.n) {
            m_safe = false;
            return kNull;
        }
        return p + length;
    }

    size_t GetEntity(size_t p) const
    {
        // A numeric reference needs a ';' after it and only digits, or hex digits after 'x', back
        // to the '#' or 'x': "&#65;" returns the index after ';', and "&#6a;" fails.
        if (At(p + 1) == '#' && At(p + 2)) {
            const bool hex = At(p + 2) == 'x';
            if (hex && !At(p + 3)) {
                return kNull;
            }
            // Find searches the whole rest of the text, so the ';' may be far off, and every byte
            // before it must then be a digit.
            const size_t semicolon = m_text.Find(';', hex ? p + 3 : p + 2);
            if (semicolon == kNull) {
                return kNull;
            }
            const unsigned char stop = hex ? 'x' : '#';
            for (size_t k = semicolon - 1; At(k) != stop; --k) {
                if (hex ? !IsHexDigit(At(k)) : !IsDigit(At(k))) {
                    return kNull;
                }
            }
            return semicolon + 1;
        }
        for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
            if (m_text.Begins(p, entity)) {
                return p + std::strlen(entity);
            }
        }
        // An '&' that starts no known entity is taken alone, as a plain character.
        return p + 1;
    }

    size_t ParseComment(size_t p) const
    {
        // Four bytes step past "<!--"; an unterminated comment returns the index of the NUL, which
        // ends the caller's loop.
        p = Skip(p) + 4;
        while (At(p) && !m_text.Begins(p, "-->")) {
            ++p;
        }
        return At(p) ? p + 3 : p;
    }

    size_t ParseCdata(size_t p)
    {
        // Nine bytes step past "<![CDATA["; the scan stops at "]]>", and ReadText then steps over
        // it, giving kNull when the section is unterminated or nothing follows it.
        p += 9;
        while (At(p) && !m_text.Begins(p, "]]>")) {
            ++p;
        }
        return ReadText(p, false, "]]>");
    }

    size_t ParseUnknown(size_t p) const
    {
        // Steps past '<' and runs to the first '>', which is taken; without one the NUL's index is
        // returned.
        p = Skip(p) + 1;
        while (At(p) && At(p) != '>') {
            ++p;
        }
        return At(p) == '>' ? p + 1 : p;
    }

    size_t ParseDeclaration(size_t p)
    {
        // Five bytes step past "<?xml". Version, encoding and standalone are read as attributes
        // and any other word is skipped; the declaration ends after its '>' or fails with kNull at
        // the end.
        p = Skip(p) + 5;
        while (p != kNull && At(p)) {
            if (At(p) == '>') {
                return p + 1;
            }
            p = Skip(p);
            if (p == kNull || At(p) == 0) {
                break;
            }
            if (m_text.Begins(p, "version", true) || m_text.Begins(p, "encoding", true) ||
                m_text.Begins(p, "standalone", true)) {
                p = ParseAttribute(p);
                if (!m_safe) {
                    return kNull;
                }
            } else {
                while (At(p) && At(p) != '>' && !IsXmlWhiteSpace(At(p))) {
                    ++p;
                }
            }
        }
        return kNull;
    }

    Text m_text;
    int m_limit;
    int m_maxAttributes;
    Encoding m_encoding;
    bool m_safe = true;
    int m_depth = 0;
    int m_deepest = 0;
};

} // namespace

XmlProbeResult ProbeXml(const char* text, size_t length, int maxDepth, int maxAttributes)
{
    const Text whole{reinterpret_cast<const unsigned char*>(text), length};
    StreamMirror stream(whole, maxDepth);
    stream.Run();
    // taken is fixed by the stream pass; the parse pass below can only clear safe or raise depth.
    XmlProbeResult result{stream.Safe(), stream.Deepest(), stream.Taken()};
    if (!result.safe) {
        return result;
    }
    // The parse sees only the taken prefix, so anything the stream input would leave unread is
    // never checked.
    ParseMirror parse(Text{whole.s, stream.Taken()}, maxDepth, maxAttributes, Encoding::Unknown);
    parse.Run();
    result.safe = parse.Safe();
    if (parse.Deepest() > result.depth) {
        result.depth = parse.Deepest();
    }
    return result;
}

XmlProbeResult ProbeXmlDocument(const char* text, size_t length, int maxDepth)
{
    // No attribute limit is applied, and taken is the whole length since there is no stream pass.
    ParseMirror parse(Text{reinterpret_cast<const unsigned char*>(text), length}, maxDepth,
                      std::numeric_limits<int>::max(), Encoding::Unknown);
    parse.Run();
    return XmlProbeResult{parse.Safe(), parse.Deepest(), length};
}

// Drops leading spaces and byte order marks and turns each run of ' ' into one. Trailing spaces
// are dropped, since a pending space is written only before a following byte, so "  a   b "
// becomes "a b". Only the space byte counts; tabs and newlines are kept.
std::string CondensedText(const std::string& text)
{
    const Text t{reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    size_t i = 0;
    while (i < t.n && (t.At(i) == ' ' || IsMarkAt(t, i))) {
        i += t.At(i) == ' ' ? 1 : 3;
    }
    std::string kept;
    bool space = false;
    while (i < t.n) {
        if (t.At(i) == ' ') {
            space = true;
            ++i;
            continue;
        }
        if (space) {
            kept += ' ';
            space = false;
        }
        // A lead byte copies its whole sequence, so a space byte inside it is kept as part of the
        // sequence; append clips a sequence cut off at the end.
        const size_t length = Utf8Length(t.At(i));
        kept.append(text, i, length);
        i += length;
    }
    return kept;
}

bool IsXmlWhiteSpace(int c)
{
    // Space plus the bytes 9 through 13: tab, line feed, vertical tab, form feed and carriage
    // return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsWhiteSpaceOnly(const std::string& text)
{
    // An empty text counts as white space only.
    for (const char c : text) {
        if (!IsXmlWhiteSpace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool IsXmlName(const std::string& name)
{
    // The parser skips white space before a name, a byte order mark included.
    const Text text{reinterpret_cast<const unsigned char*>(name.data()), name.size()};
    // SkipSpace gives 0 only when the name starts with no white space or mark, so " a" and a name
    // led by a byte order mark are refused.
    if (name.empty() || SkipSpace(text, 0, true) != 0 || !IsNameStart(text.At(0))) {
        return false;
    }
    // Every byte, the first included, must be a name character; bytes 0x7F and up pass, so any
    // UTF-8 text beyond ASCII is accepted.
    for (const char c : name) {
        if (!IsNameChar(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}
