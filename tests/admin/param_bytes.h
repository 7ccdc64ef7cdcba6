#ifndef TESTS_ADMIN_PARAM_BYTES_H
#define TESTS_ADMIN_PARAM_BYTES_H

#include "net/params.h"

#include <cstdint>
#include <string>
#include <vector>

// Parameter entries as the server puts them on the wire; an empty entry is absent.

inline std::string IntBytes(int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>((bits >> shift) & 0xFF);
    }
    return bytes;
}

// UTF-16LE, with its terminating NUL unless told otherwise.
inline std::string WideBytes(const std::wstring& text, bool terminated = true)
{
    std::string bytes;
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    if (terminated) {
        bytes.append(2, '\0');
    }
    return bytes;
}

inline std::string NarrowBytes(const std::string& text)
{
    return text + std::string(1, '\0');
}

inline void FillParams(VNetCallParams& params, const std::vector<std::string>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        params.SetParam(static_cast<uint32_t>(i), entries[i].data(),
                        static_cast<uint32_t>(entries[i].size()));
    }
}

#endif
