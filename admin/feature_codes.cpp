/*
 * Gives a new feature code list its UTF-8 XML element names.
 */
#include "admin/feature_codes.h"

#include "settings/strings.h"

FeatureCodeList::FeatureCodeList()
    : listTag(Utf8FromWide(L"FeatureCodes")), itemTag(Utf8FromWide(L"FeatureCode"))
{
}
