#ifndef FUZZ_XML_RECURSION_H
#define FUZZ_XML_RECURSION_H

// How deep TinyXML really recurses: its element stream input and its element parser call
// themselves once per nesting level. A target that links xml_recursion.cpp with the
// linker options in fuzz/CMakeLists.txt has every such call counted.
struct XmlRecursion
{
    int stream;
    int parse;
};

// Starts a new measurement.
void ResetXmlRecursion();
// The deepest nesting of each recursion since the last reset.
XmlRecursion DeepestXmlRecursion();

#endif
