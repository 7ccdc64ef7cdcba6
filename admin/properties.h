#ifndef ADMIN_PROPERTIES_H
#define ADMIN_PROPERTIES_H

#include <map>
#include <string>

// Key/value pairs of a user message, keys unique and ordered by their 16-bit units.
class PropertyMap : public std::map<std::wstring, std::wstring>
{
public:
    // Replaces the whole map with the "prop" elements of a "properties" document; a
    // "prop" needs both "key" and "value", and a later one wins over an earlier key.
    void ParsePropertiesXml(const std::string& text);
};

#endif
