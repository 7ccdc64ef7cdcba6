/*
 * Splits a text at a delimiter one token at a time. The constructor keeps its own copy and, with
 * collapse, shrinks delimiter runs and trims both ends; each NextToken then cuts the front token
 * and its delimiter off that copy until it is empty.
 */
#include "settings/tokenizer.h"

StringTokenizer::StringTokenizer(const VString& text, const VString& delimiter, bool collapse)
    : m_text(text), m_delimiter(delimiter)
{
    if (!collapse) {
        return;
    }
    const VString::size_type length = m_delimiter.size();
    VString::size_type position = 0;
    // With the delimiter ",", the text ",,a,,b," becomes ",a,b," in this loop and "a,b" after the
    // two trims below.
    for (VString::size_type at = m_text.find(m_delimiter, position); at != VString::npos;
         at = m_text.find(m_delimiter, position)) {
        position = at + length;
        while (m_text.compare(position, length, m_delimiter) == 0) {
            m_text.erase(position, length);
        }
    }
    if (m_text.compare(0, length, m_delimiter) == 0) {
        m_text.erase(0, length);
    }
    const VString::size_type last = m_text.rfind(m_delimiter);
    if (last != VString::npos && last + length == m_text.size()) {
        m_text.erase(last, length);
    }
}

VString StringTokenizer::NextToken()
{
    if (m_text.empty()) {
        return VString();
    }
    const VString::size_type at = m_text.find(m_delimiter);
    if (at == VString::npos) {
        VString token;
        token.swap(m_text);
        return token;
    }
    VString token(m_text.substr(0, at));
    m_text.erase(0, at + m_delimiter.size());
    return token;
}
