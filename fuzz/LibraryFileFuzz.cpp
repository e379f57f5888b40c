// Library reader on arbitrary bytes: it must not crash, and what it returns must write back
// to the very bytes it came from and read again as the same entries.
#include "common/LibraryFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vistrel::LibraryContents contents = vistrel::parseLibrary(bytes);
    if (size < 14 && (contents.headerCount != 0 || !contents.entries.empty()))
        std::abort();

    std::string error;
    const std::string encoded = vistrel::encodeLibrary(contents.entries, error);
    if (!error.empty())
        std::abort(); // whatever was read has lengths that fit
    const vistrel::LibraryContents again = vistrel::parseLibrary(encoded);
    if (again.entries != contents.entries || again.headerCount != static_cast<std::int32_t>(contents.entries.size()))
        std::abort();
    // The entries are the input's own bytes after the header, up to the last complete entry.
    if (size >= 14 && bytes.substr(14, encoded.size() - 14) != std::string_view(encoded).substr(14))
        std::abort();
    return 0;
}
