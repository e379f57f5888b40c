// The web-site check on arbitrary typed text: it never crashes, and what it lets through is an
// http or https address without blanks or control characters that the check accepts unchanged.

#include "common/SiteAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view typed(reinterpret_cast<const char*>(data), size);
    const auto address = vistrel::siteAddress(typed);
    if (!address) {
        return 0;
    }
    if (!address->starts_with("http://") && !address->starts_with("https://")) {
        std::abort();
    }
    for (const char c : *address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) {
            std::abort();
        }
    }
    if (vistrel::siteAddress(*address) != address) {
        std::abort();
    }
    return 0;
}
