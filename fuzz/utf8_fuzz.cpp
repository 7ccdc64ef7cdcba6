// Any bytes must convert without fault, give well-formed UTF-16, and survive the way back:
// re-encoding the wide text and decoding it again gives the same wide text.

#include "settings/strings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::wstring wide;
    Utf8ToWide(text.c_str(), wide);

    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::uint32_t unit = static_cast<std::uint32_t>(wide[i]);
        if (unit > 0xFFFF) {
            std::abort();
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) {
                std::abort();
            }
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            std::abort();
        }
    }

    std::string narrow;
    WideToUtf8(wide.c_str(), narrow);
    std::wstring again;
    Utf8ToWide(narrow.c_str(), again);
    if (again != wide) {
        std::abort();
    }
    return 0;
}
