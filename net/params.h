#ifndef NET_PARAMS_H
#define NET_PARAMS_H

#include <cstddef>
#include <cstdint>
#include <string>

// A view of one parameter's bytes, valid while its list lives and the entry is not replaced.
struct VNetParamView
{
    const unsigned char* data;
    uint32_t length;
};

// The indexed parameter list of one message. Each entry owns a copy of its bytes; an
// entry without bytes is absent. Getters never fail: a missing or malformed entry gives
// the caller's default, an empty text or an empty view.
class VNetCallParams
{
public:
    VNetCallParams();
    virtual ~VNetCallParams();
    VNetCallParams(const VNetCallParams&) = delete;
    VNetCallParams& operator=(const VNetCallParams&) = delete;

    // Replaces entry [index] with a copy of length bytes (absent when length is 0); the
    // list grows to index + 1 entries when needed. -1 when memory runs out (the entry is
    // then absent) or the index is too large for the list to hold; else 0.
    int SetParam(uint32_t index, const void* data, uint32_t length);

    // The entry's 4 bytes as a little-endian signed number; def for any other entry.
    int32_t GetInt(uint32_t index, int32_t def) const;
    // The entry's bytes up to its first 0 byte or its end, never beyond it.
    std::string GetStringA(uint32_t index) const;
    // The same with 16-bit little-endian units; an odd last byte belongs to no character.
    std::wstring GetStringW(uint32_t index) const;
    // {nullptr, 0} when the entry is absent.
    VNetParamView GetParam(uint32_t index) const;

    // Makes other's entries 0 .. GetCount() - 1 copies of this list's; other's later
    // entries stay. Nothing when other is null.
    void CopyTo(VNetCallParams* other) const;

    // Number of index positions, absent ones included: one past the highest index set.
    uint32_t GetCount() const { return m_nCount; }

private:
    struct Entry
    {
        unsigned char* data;
        uint32_t length;
    };

    Entry* m_pEntries;
    uint32_t m_nCount;
};

#endif
