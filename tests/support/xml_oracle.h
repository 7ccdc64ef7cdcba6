#ifndef TESTS_SUPPORT_XML_ORACLE_H
#define TESTS_SUPPORT_XML_ORACLE_H

#include <tinyxml/tinyxml.h>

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

#endif
