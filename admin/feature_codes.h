#ifndef ADMIN_FEATURE_CODES_H
#define ADMIN_FEATURE_CODES_H

#include <list>
#include <string>

struct FeatureCode
{
    std::wstring code;
};

// The feature codes of a user record with the element names of their XML form. Nothing
// fills the list: it is part of the record's layout.
class FeatureCodeList
{
public:
    FeatureCodeList();

    std::list<FeatureCode> entries;
    // UTF-8 element names: the list and one entry.
    std::string listTag;
    std::string itemTag;
};

#endif
