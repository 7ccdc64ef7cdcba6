/*
 * Decodes the records of the admin messages from a parameter list: fixed text fields are cut to
 * their size, raw blocks are taken only at their exact size, and counted lists are bounded by the
 * parameters present. Message1006Record reads with a running index, so each step depends on how
 * many parameters the steps before it used.
 */
#include "admin/records.h"

#include "net/params.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies at most N - 1 characters and a terminating NUL; longer texts are cut.
template <size_t N> void CopyText(wchar_t (&field)[N], const std::wstring& text)
{
    // Example: a 150-character text into a 100-character field copies 99 characters and writes the
    // NUL at position 99; an empty text leaves just a NUL.
    field[text.copy(field, N - 1)] = 0;
}

template <size_t N> void CopyText(wchar_t (&field)[N], const VNetCallParams& params, uint32_t index)
{
    CopyText(field, params.GetStringW(index));
}

// The raw block at index when it has exactly the field's size; else the field stays.
template <size_t N> void CopyBlock(unsigned char (&field)[N], const VNetCallParams& params, uint32_t index)
{
    const VNetParamView view = params.GetParam(index);
    // A block of 15 or 17 bytes for a 16-byte field is ignored rather than truncated or padded.
    if (view.length == N) {
        std::memcpy(field, view.data, N);
    }
}

// How many of count parameters from index on the list actually holds: a count from the
// peer may be as large as 2^32 - 1.
uint32_t PresentCount(const VNetCallParams& params, uint32_t index, uint32_t count)
{
    // Example: 30 parameters, index 25 and a count of 2^32 - 1 give 5; with index at or past the
    // end, 0.
    const uint32_t present = params.GetCount() > index ? params.GetCount() - index : 0;
    return std::min(count, present);
}

} // namespace

VCtiLineID::VCtiLineID(const std::wstring& text) : id(text), valid(!text.empty()) {}

VCtiLineID& VCtiLineID::operator=(const VCtiLineID& other)
{
    if (this == &other) {
        return *this;
    }
    // An invalid source clears id, so an invalid identifier never keeps the text of an earlier
    // one.
    if (other.valid) {
        id = other.id;
        valid = true;
    } else {
        id.clear();
        valid = false;
    }
    return *this;
}

void LineRecord::Read(const VNetCallParams& params, uint32_t first)
{
    id = VCtiLineID(params.GetStringW(first));
    value1 = params.GetInt(first + 1, 0);
    value2 = params.GetInt(first + 2, 0);
}

void VConClientInfo::ReadFromDump(const VNetCallParams& params)
{
    CopyText(name, params, 2);
    CopyText(login, params, 3);
    CopyText(version, params, 4);
    CopyText(peer, params, 5);
    features = params.GetInt(6, 0);
    CopyText(param7, params, 7);
    CopyText(param8, params, 8);
    param9 = params.GetInt(9, 0);
    param10 = params.GetInt(10, 0);
    param11 = params.GetInt(11, 0);
    CopyText(param12, params, 12);
}

void UserRecord::ReadFromParams(const VNetCallParams& params)
{
    param0 = params.GetInt(0, 0);
    param1 = params.GetInt(1, 0);
    // Parameter 2 carries nothing this record keeps.
    param3 = params.GetInt(3, 0);
    CopyText(param4, params, 4);
    param5 = params.GetInt(5, 0);
    CopyText(param6, params, 6);
    param7 = params.GetInt(7, 0);
    CopyText(param8, params, 8);
    CopyText(param9, params, 9);
    CopyText(param10, params, 10);
    CopyText(param11, params, 11);
    param12 = params.GetInt(12, 0);
    forwardList1.ParseForwardEntriesXml(params.GetStringA(13));
    param14 = params.GetInt(14, 0);
    forwardList2.ParseForwardEntriesXml(params.GetStringA(15));
    param16 = params.GetInt(16, 0);
    CopyText(param17, params, 17);
    properties.ParsePropertiesXml(params.GetStringA(18));
    param19 = params.GetInt(19, 0);
    CopyText(param20, params, 20);
    CopyText(param21, params, 21);
    param22 = params.GetInt(22, 0);
    param23 = params.GetInt(23, 0);
    // The count in parameter 24 is read as unsigned, so a negative value becomes large and is then
    // cut to the texts present from 25 on.
    const uint32_t count = PresentCount(params, 25, static_cast<uint32_t>(params.GetInt(24, 0)));
    for (uint32_t i = 0; i < count; ++i) {
        textList.push_back(params.GetStringW(25 + i));
    }
}

void Message1006Record::ReadFromParams(uint32_t& index, const VNetCallParams& params)
{
    param0 = params.GetStringW(index++);
    param1 = params.GetStringW(index++);
    CopyBlock(block2, params, index++);
    param3 = params.GetStringW(index++);
    CopyBlock(block4, params, index++);
    param5 = params.GetInt(index++, 0);
    param6 = params.GetInt(index++, 0);
    pairList.clear();
    // Past the last parameter every kind reads as 0, which ends the pairs.
    const uint32_t pairs = static_cast<uint32_t>(params.GetInt(index++, 0));
    for (uint32_t i = 0; i < pairs; ++i) {
        // Each pair is preceded by the integer 2; any other value stops the pairs and leaves index
        // just past that value.
        if (params.GetInt(index++, 0) != 2) {
            break;
        }
        std::wstring key = params.GetStringW(index++);
        std::wstring value = params.GetStringW(index++);
        pairList.emplace_back(std::move(key), std::move(value));
    }
    ReadTextList(index, params);
    trailingText = params.GetStringW(index++);
}

void Message1006Record::ReadTextList(uint32_t& index, const VNetCallParams& params)
{
    textList.clear();
    // The count sits at index and its texts start at index + 1; for example, index 10, 14
    // parameters and a count of 9 read texts 11 to 13 and leave index at 14.
    const uint32_t count = PresentCount(params, index + 1, static_cast<uint32_t>(params.GetInt(index, 0)));
    ++index;
    for (uint32_t i = 0; i < count; ++i) {
        textList.push_back(params.GetStringW(index++));
    }
}
