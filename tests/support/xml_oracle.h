#ifndef TESTS_SUPPORT_XML_ORACLE_H
#define TESTS_SUPPORT_XML_ORACLE_H

#include <tinyxml/tinyxml.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// What TinyXML's stream input actually does with a text: the characters it takes from the
// stream and the deepest element nesting of the document it builds. Only for texts that
// are known to be safe to parse.
struct XmlOracle
{
    size_t streamed;
    int depth;
};

inline int ElementDepth(const TiXmlNode& root)
{
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const std::pair<const TiXmlNode*, int> node = pending.back();
        pending.pop_back();
        if (node.second > deepest) {
            deepest = node.second;
        }
        for (const TiXmlElement* child = node.first->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            pending.emplace_back(child, node.second + 1);
        }
    }
    return deepest;
}

inline XmlOracle RunTinyXml(const std::string& text)
{
    std::istringstream in(text);
    TiXmlDocument doc;
    in >> doc;
    const std::streamsize left = in.rdbuf()->in_avail();
    return XmlOracle{text.size() - static_cast<size_t>(left > 0 ? left : 0), ElementDepth(doc)};
}

// A node on one line, as TinyXML streams it, without the declaration a save adds.
inline std::string Compact(const TiXmlNode& node)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.CStr();
}

// Up to 60 pieces of markup that steer TinyXML's parser (tags, quotes, comments, CDATA,
// declarations, entities, cut UTF-8 sequences and a byte order mark), chosen at random.
inline std::string RandomMarkup(std::mt19937& random)
{
    static const char* const pieces[] = {
        "<a", "<b", "</a>", "</b>", ">", "/>", " ", "=", "\"", "'", "x", "y=\"1\"", "<!--", "-->",
        "<![CDATA[", "]]>", "<?xml version=\"1.0\"?>", "<?xml encoding='latin1'?>", "<!DOCTYPE r>",
        "&amp;", "&#x41;", "&#6", ";", "\xF0", "\xC3", "\xE2\x82", "\xEF\xBB\xBF", "<", "\n", "_", "/",
        "<a>", "<b x='1'>"};
    const int pieceCount = static_cast<int>(sizeof(pieces) / sizeof(pieces[0]));
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < length; ++i) {
        text += pieces[std::uniform_int_distribution<int>(0, pieceCount - 1)(random)];
    }
    return text;
}

#endif
