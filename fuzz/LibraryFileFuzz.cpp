// Library reader on arbitrary bytes: it must not crash, and what it returns must write back
// to the very bytes it came from (less the entries without a path) and read again as the same
// entries.
#include "common/LibraryFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The input's complete entries after the header that have a path, as bytes: each entry is a name
// and a path, each a 16-bit little-endian length and its bytes.
std::string entriesWithAPath(std::string_view bytes)
{
    std::string kept;
    std::size_t at = 14;
    const auto text = [&](std::size_t& position, std::string_view& out) {
        if (bytes.size() - position < 2) {
            return false;
        }
        const std::size_t length = static_cast<unsigned char>(bytes[position]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(bytes[position + 1])) << 8;
        if (bytes.size() - position - 2 < length) {
            return false;
        }
        out = bytes.substr(position + 2, length);
        position += 2 + length;
        return true;
    };
    std::size_t count = 0;
    while (at < bytes.size() && count < vistrel::kMaxLibraryEntries) {
        std::size_t next = at;
        std::string_view name;
        std::string_view path;
        if (!text(next, name) || !text(next, path)) {
            break;
        }
        if (!path.empty()) {
            kept.append(bytes.substr(at, next - at));
            ++count;
        }
        at = next;
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vistrel::LibraryContents contents = vistrel::parseLibrary(bytes);
    if (size < 14 && (contents.headerCount != 0 || !contents.entries.empty())) {
        std::abort();
    }

    std::string error;
    const std::string encoded = vistrel::encodeLibrary(contents.entries, error);
    if (!error.empty()) {
        std::abort(); // whatever was read has lengths that fit
    }
    const vistrel::LibraryContents again = vistrel::parseLibrary(encoded);
    if (again.entries != contents.entries || again.headerCount != static_cast<std::int32_t>(contents.entries.size())) {
        std::abort();
    }
    // The entries are the input's own bytes after the header, up to the last complete entry, less
    // those without a path.
    if (size >= 14 && entriesWithAPath(bytes) != std::string_view(encoded).substr(14)) {
        std::abort();
    }
    return 0;
}
