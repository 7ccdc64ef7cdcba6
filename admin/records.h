#ifndef ADMIN_RECORDS_H
#define ADMIN_RECORDS_H

#include "admin/feature_codes.h"
#include "admin/forwarding.h"
#include "admin/properties.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>

class VNetCallParams;

// The records that the server's one-way messages carry. Each lives only while its
// notification runs; a handler that wants the data copies it. Texts in fixed fields keep
// at most the field's size minus one characters.

// A line identifier: valid exactly when it holds a non-empty text.
class VCtiLineID
{
public:
    VCtiLineID() = default;
    explicit VCtiLineID(const std::wstring& text);
    VCtiLineID(const VCtiLineID& other) = default;
    VCtiLineID& operator=(const VCtiLineID& other);
    virtual ~VCtiLineID() = default;

    std::wstring id;
    bool valid = false;
};

struct LineRecord
{
    // Identifier from text first, value1 and value2 from the integers after it.
    void Read(const VNetCallParams& params, uint32_t first);

    VCtiLineID id;
    int32_t value1 = 0;
    int32_t value2 = 0;
};

// One client of a client dump.
class VConClientInfo
{
public:
    virtual ~VConClientInfo() = default;

    // From parameters 2 to 12 of a dump entry.
    void ReadFromDump(const VNetCallParams& params);

    wchar_t name[100] = {};
    wchar_t login[100] = {};
    wchar_t peer[100] = {};
    wchar_t version[20] = {};
    wchar_t param7[100] = {};
    wchar_t param8[100] = {};
    wchar_t param12[100] = {};
    int32_t features = 0;
    int32_t param10 = 0;
    int32_t param9 = 0;
    int32_t param11 = 0;
};

// The record of the user messages 1008, 1009 and 1011.
struct UserRecord
{
    // Every field that has a parameter is assigned, present or not; parameter 2 is read
    // and dropped.
    void ReadFromParams(const VNetCallParams& params);

    int32_t param0 = 0;
    int32_t param22 = 0;
    int32_t param1 = 1;
    int32_t param16 = 0;
    int32_t param3 = 0;
    wchar_t param4[100] = {};
    int32_t param5 = 0;
    wchar_t param6[100] = L"Default";
    int32_t reservedInt1 = 0;
    wchar_t reservedText1[100] = {};
    int32_t param19 = 0;
    int32_t reservedInt2 = 0;
    int32_t reservedInt3 = 0;
    int32_t reservedInt4 = 0;
    int32_t reservedInt5 = 0;
    FeatureCodeList featureCodes;
    bool reservedFlag1 = false;
    bool reservedFlag2 = false;
    int32_t param23 = 0;
    PropertyMap properties;
    int32_t param7 = -1;
    wchar_t param8[100] = {};
    wchar_t param9[100] = {};
    wchar_t param10[100] = {};
    wchar_t param11[100] = {};
    wchar_t param17[100] = {};
    wchar_t param20[100] = {};
    wchar_t reservedText2[100] = {};
    wchar_t param21[100] = {};
    int32_t reservedInt6 = 0;
    int32_t param12 = 0;
    ForwardEntryList forwardList1;
    int32_t param14 = 0;
    ForwardEntryList forwardList2;
    std::list<std::wstring> textList;
};

// The record of message 1006, read in sequence with a running index.
struct Message1006Record
{
    // Fills the record from the parameter at index on and leaves index at the first
    // parameter it did not read.
    void ReadFromParams(uint32_t& index, const VNetCallParams& params);
    // A count, then that many texts, bounded by the parameters the message holds.
    void ReadTextList(uint32_t& index, const VNetCallParams& params);

    std::wstring param0;
    std::wstring trailingText;
    std::wstring param1;
    std::wstring reservedText;
    unsigned char block2[16] = {};
    std::wstring param3;
    unsigned char block4[16] = {};
    int32_t param5 = 0;
    int32_t param6 = 0;
    std::list<std::wstring> textList;
    std::list<std::pair<std::wstring, std::wstring>> pairList;
};

#endif
