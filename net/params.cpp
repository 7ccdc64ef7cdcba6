/*
 * Keeps one message's indexed parameters as a growable array of entries, each owning a separately
 * allocated copy of its bytes. SetParam grows the array with realloc and replaces one entry's
 * block. The getters all read through GetParam, which gives an empty view for any index at or past
 * the count, and decode the bytes as little-endian numbers or texts. The destructor frees each
 * entry's block and then the array. CopyTo replays SetParam entry by entry into another list.
 */
#include "net/params.h"

#include <cstdlib>
#include <cstring>

VNetCallParams::VNetCallParams() : m_pEntries(nullptr), m_nCount(0) {}

VNetCallParams::~VNetCallParams()
{
    for (uint32_t i = 0; i < m_nCount; ++i) {
        std::free(m_pEntries[i].data);
    }
    std::free(m_pEntries);
}

int VNetCallParams::SetParam(uint32_t index, const void* data, uint32_t length)
{
    if (index >= m_nCount) {
        // index + 1 entries must be countable and addressable.
        if (index == UINT32_MAX || uint64_t(index) + 1 > SIZE_MAX / sizeof(Entry)) {
            return -1;
        }
        Entry* grown = static_cast<Entry*>(std::realloc(m_pEntries, (size_t(index) + 1) * sizeof(Entry)));
        if (!grown) {
            return -1;
        }
        // realloc leaves the new slots uninitialised, and zeroing them makes them absent entries
        // whose null blocks the destructor and a later SetParam can free. For example, a count of
        // 2 and index 5 grow the list to 6 entries and zero 4 of them.
        std::memset(grown + m_nCount, 0, (size_t(index) + 1 - m_nCount) * sizeof(Entry));
        m_pEntries = grown;
        m_nCount = index + 1;
    }
    Entry& entry = m_pEntries[index];
    // The old block goes before the new one is allocated, so a failed malloc leaves the entry
    // absent rather than holding its former bytes.
    std::free(entry.data);
    entry.data = nullptr;
    entry.length = 0;
    // With a length of 0, data is never read and may be null.
    if (length == 0) {
        return 0;
    }
    unsigned char* block = static_cast<unsigned char*>(std::malloc(length));
    if (!block) {
        return -1;
    }
    std::memcpy(block, data, length);
    entry.data = block;
    entry.length = length;
    return 0;
}

int32_t VNetCallParams::GetInt(uint32_t index, int32_t def) const
{
    const VNetParamView view = GetParam(index);
    if (view.length != 4) {
        return def;
    }
    // For example, the bytes FE FF FF FF give 0xFFFFFFFE, which is -2 as a signed number.
    const uint32_t value = uint32_t(view.data[0]) | uint32_t(view.data[1]) << 8 |
                           uint32_t(view.data[2]) << 16 | uint32_t(view.data[3]) << 24;
    return int32_t(value);
}

std::string VNetCallParams::GetStringA(uint32_t index) const
{
    const VNetParamView view = GetParam(index);
    std::string text;
    for (uint32_t i = 0; i < view.length && view.data[i] != 0; ++i) {
        text += char(view.data[i]);
    }
    return text;
}

std::wstring VNetCallParams::GetStringW(uint32_t index) const
{
    const VNetParamView view = GetParam(index);
    std::wstring text;
    // The i + 1 < length bound stops before a lone last byte: a length of 5 reads units only at
    // offsets 0 and 2.
    for (uint32_t i = 0; i + 1 < view.length; i += 2) {
        const wchar_t unit = wchar_t(view.data[i] | view.data[i + 1] << 8);
        if (unit == 0) {
            break;
        }
        text += unit;
    }
    return text;
}

VNetParamView VNetCallParams::GetParam(uint32_t index) const
{
    if (index >= m_nCount) {
        return {nullptr, 0};
    }
    return {m_pEntries[index].data, m_pEntries[index].length};
}

void VNetCallParams::CopyTo(VNetCallParams* other) const
{
    // Copying a list onto itself would free each block before reading it.
    if (!other || other == this) {
        return;
    }
    for (uint32_t i = 0; i < m_nCount; ++i) {
        // Each absent entry arrives as length 0, so other's entry at that index becomes absent
        // too, and other grows to this list's count only where it is shorter.
        other->SetParam(i, m_pEntries[i].data, m_pEntries[i].length);
    }
}
