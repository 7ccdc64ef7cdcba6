/*
 * Measures how deeply TiXmlElement::StreamIn and TiXmlElement::Parse recurse, by hooking them
 * through the linker's --wrap. Each wrapper raises its own Counter, calls the library's real
 * function, then lowers the counter, so depth follows the live nesting and deepest keeps its peak.
 * Call ResetXmlRecursion before a run and DeepestXmlRecursion after it.
 */
#include "fuzz/xml_recursion.h"

#include <tinyxml/tinyxml.h>

#include <iosfwd>
#include <string>

// TinyXML reaches TiXmlElement::StreamIn and TiXmlElement::Parse only through the
// element's virtual table, which lies in another object file of the library than the two
// functions; the linker's --wrap points those references here.

namespace {

struct Counter
{
    int depth = 0;
    int deepest = 0;

    void Enter()
    {
        // Depth is raised before the comparison. For example, three nested elements take depth to
        // 1, 2, 3 and deepest to 3; unwinding returns depth to 0 while deepest stays 3.
        if (++depth > deepest) {
            deepest = depth;
        }
    }
    void Leave() { --depth; }
};

Counter g_stream;
Counter g_parse;

} // namespace

extern "C" {

// These names are the C++ mangled symbols with the --wrap prefixes, declared extern "C" so the
// linker matches them exactly.
void __real__ZN12TiXmlElement8StreamInEPSiPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    TiXmlElement* element, std::istream* in, std::string* tag);
const char* __real__ZN12TiXmlElement5ParseEPKcP16TiXmlParsingData13TiXmlEncoding(TiXmlElement* element,
                                                                                 const char* p,
                                                                                 TiXmlParsingData* data,
                                                                                 TiXmlEncoding encoding);

void __wrap__ZN12TiXmlElement8StreamInEPSiPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    TiXmlElement* element, std::istream* in, std::string* tag)
{
    g_stream.Enter();
    __real__ZN12TiXmlElement8StreamInEPSiPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(element, in,
                                                                                               tag);
    g_stream.Leave();
}

const char* __wrap__ZN12TiXmlElement5ParseEPKcP16TiXmlParsingData13TiXmlEncoding(TiXmlElement* element,
                                                                                 const char* p,
                                                                                 TiXmlParsingData* data,
                                                                                 TiXmlEncoding encoding)
{
    g_parse.Enter();
    const char* end =
        __real__ZN12TiXmlElement5ParseEPKcP16TiXmlParsingData13TiXmlEncoding(element, p, data, encoding);
    g_parse.Leave();
    return end;
}

} // extern "C"

void ResetXmlRecursion()
{
    // A default Counter zeroes both depth and deepest.
    g_stream = Counter();
    g_parse = Counter();
}

XmlRecursion DeepestXmlRecursion()
{
    return XmlRecursion{g_stream.deepest, g_parse.deepest};
}
