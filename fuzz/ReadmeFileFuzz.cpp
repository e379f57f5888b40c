// The read-me viewer's reader of Tarnwick.dat on arbitrary bytes: it never crashes, and whatever
// it accepts enciphers back to the very same bytes.

#include "common/ReadmeCipher.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view fileText(reinterpret_cast<const char*>(data), size);
    const auto text = vistrel::readme::decipher(fileText);
    if (text && vistrel::readme::encipher(*text) != fileText) {
        std::abort();
    }
    (void)vistrel::readme::readmeFromFileText(fileText);
    return 0;
}
