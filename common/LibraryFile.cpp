#include "LibraryFile.h"

#include "AtomicFile.h"

#include <limits>

namespace vistrel {

namespace {

constexpr std::string_view kIdentifier = "Ostrand   ";
constexpr std::size_t kHeaderSize = 14;

std::uint16_t readUint16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::int32_t readInt32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

void appendUint16(std::string& out, std::size_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void appendInt32(std::string& out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// Walks the complete entries after the header. Each step checks the bytes that are really there,
// so a length field pointing past the end ends the walk instead of reading beyond it.
template <typename Visit> void forEachCompleteEntry(std::string_view bytes, Visit visit)
{
    std::size_t at = kHeaderSize;
    for (;;) {
        if (bytes.size() - at < 2)
            return;
        const std::size_t nameLength = readUint16(bytes, at);
        const std::size_t nameAt = at + 2;
        if (bytes.size() - nameAt < nameLength + 2)
            return;
        const std::size_t pathLength = readUint16(bytes, nameAt + nameLength);
        const std::size_t pathAt = nameAt + nameLength + 2;
        if (bytes.size() - pathAt < pathLength)
            return;
        visit(bytes.substr(nameAt, nameLength), bytes.substr(pathAt, pathLength));
        at = pathAt + pathLength;
    }
}

} // namespace

LibraryContents parseLibrary(std::string_view bytes)
{
    LibraryContents contents;
    contents.opened = true;
    if (bytes.size() < kHeaderSize)
        return contents;
    contents.headerCount = readInt32(bytes, 10);

    // The entries are counted first so the vector is sized by what the file really holds,
    // never by the header's count.
    std::size_t complete = 0;
    forEachCompleteEntry(bytes, [&](std::string_view, std::string_view) { ++complete; });
    contents.entries.reserve(complete);
    forEachCompleteEntry(bytes, [&](std::string_view name, std::string_view path) {
        contents.entries.push_back(LibraryEntry{std::string(name), std::string(path)});
    });
    return contents;
}

LibraryContents readLibraryFile(const std::filesystem::path& file)
{
    const std::optional<std::string> bytes = readWholeFile(file);
    if (!bytes)
        return {};
    return parseLibrary(*bytes);
}

bool fitsLibraryFile(const LibraryEntry& entry)
{
    return entry.name.size() <= kMaxLibraryTextBytes && entry.path.size() <= kMaxLibraryTextBytes;
}

std::string encodeLibrary(const std::vector<LibraryEntry>& entries, std::string& error)
{
    error.clear();
    if (entries.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        error = "The library holds more entries than its file can count.";
        return {};
    }
    std::size_t total = kHeaderSize;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LibraryEntry& entry = entries[i];
        if (!fitsLibraryFile(entry)) {
            // The text itself is left out: it is what is too long to show.
            error = std::string(entry.name.size() > kMaxLibraryTextBytes ? "The name" : "The path") + " of entry " +
                    std::to_string(i + 1) + " is longer than " + std::to_string(kMaxLibraryTextBytes) +
                    " bytes and cannot be stored in the library.";
            return {};
        }
        total += 4 + entry.name.size() + entry.path.size();
    }

    std::string out;
    out.reserve(total);
    out.append(kIdentifier);
    appendInt32(out, static_cast<std::int32_t>(entries.size()));
    for (const LibraryEntry& entry : entries) {
        appendUint16(out, entry.name.size());
        out.append(entry.name);
        appendUint16(out, entry.path.size());
        out.append(entry.path);
    }
    return out;
}

std::string writeLibraryFile(const std::filesystem::path& file, const std::vector<LibraryEntry>& entries)
{
    std::string error;
    const std::string bytes = encodeLibrary(entries, error);
    if (!error.empty())
        return error;
    return replaceFileAtomically(file, bytes);
}

} // namespace vistrel
