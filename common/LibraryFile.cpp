#include "LibraryFile.h"

#include "AtomicFile.h"
#include "FileReader.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace vistrel {

namespace {

constexpr std::string_view kIdentifier = "Ostrand   ";
constexpr std::size_t kHeaderSize = 14;
// The smallest entry that counts: two lengths and a path of one byte.
constexpr std::size_t kSmallestEntry = 5;

// How many entries `size` bytes can hold at most, which bounds every list of them.
std::size_t mostEntriesIn(std::size_t size)
{
    return std::min(size > kHeaderSize ? (size - kHeaderSize) / kSmallestEntry : 0, kMaxLibraryEntries);
}

// Room for the entries before they are read: the header's count, where the file can hold that
// many, saves the list from growing step by step; a count that the file cannot hold is not
// believed. `expected` is the count, `size` the file's size.
template <typename List> void reserveFor(List& list, std::int32_t expected, std::size_t size)
{
    if (expected > 0) {
        list.reserve(std::min(static_cast<std::size_t>(expected), mostEntriesIn(size)));
    }
}

// Appends to a list that grows at most to what the file can hold: a list that doubles could
// otherwise take twice that while it is copied.
template <typename List, typename Entry> void appendWithin(List& list, Entry&& entry, std::size_t most)
{
    if (list.size() >= most) {
        return;
    }
    if (list.size() == list.capacity()) {
        list.reserve(std::min(std::max<std::size_t>(list.capacity() * 2, 16), most));
    }
    list.push_back(std::forward<Entry>(entry));
}

std::uint16_t readUint16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::int32_t readInt32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return static_cast<std::int32_t>(value);
}

// The file is built in place: appending byte by byte would cost more than the writing of the file.
class ByteWriter
{
public:
    explicit ByteWriter(std::string& out) : m_at(out.data()) {}
    void text(std::string_view bytes) { m_at = std::copy(bytes.begin(), bytes.end(), m_at); }
    void uint16(std::size_t value)
    {
        *m_at++ = static_cast<char>(value & 0xFF);
        *m_at++ = static_cast<char>((value >> 8) & 0xFF);
    }
    void int32(std::int32_t value)
    {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            *m_at++ = static_cast<char>((bits >> shift) & 0xFF);
        }
    }

private:
    char* m_at;
};

// Walks the complete entries from `at`, and returns where the first incomplete one starts. Each
// step checks the bytes that are really there, so a length field pointing past the end ends the
// walk instead of reading beyond it. An entry without a path names no picture: it is passed over,
// so that a file of zeros, four bytes an "entry", lists nothing.
template <typename Visit> std::size_t walkCompleteEntries(std::string_view bytes, std::size_t at, Visit visit)
{
    for (;;) {
        if (bytes.size() - at < 2) {
            return at;
        }
        const std::size_t nameLength = readUint16(bytes, at);
        const std::size_t nameAt = at + 2;
        if (bytes.size() - nameAt < nameLength + 2) {
            return at;
        }
        const std::size_t pathLength = readUint16(bytes, nameAt + nameLength);
        const std::size_t pathAt = nameAt + nameLength + 2;
        if (bytes.size() - pathAt < pathLength) {
            return at;
        }
        if (pathLength > 0) {
            visit(bytes.substr(nameAt, nameLength), bytes.substr(pathAt, pathLength));
        }
        at = pathAt + pathLength;
    }
}

LibraryContents owningCopy(const LibraryView& view)
{
    LibraryContents contents;
    contents.opened = true;
    contents.headerCount = view.headerCount;
    contents.entries.reserve(view.entries.size());
    for (const LibraryEntryView& entry : view.entries) {
        contents.entries.push_back(LibraryEntry{std::string(entry.name), std::string(entry.path)});
    }
    return contents;
}

// Reads the file into `loaded.bytes` and hands each complete entry to `keep` as soon as the piece
// that completes it has been read, while it is still in the cache. `header` is called with the
// header's count and the file's size once the header is read, before any entry. Bytes beyond the
// size found at opening are not read. A FIFO, a device, a folder or a file beyond the library's
// size limit is not read at all. Returns the header's count.
template <typename Header, typename Keep>
std::int32_t readInPieces(const std::filesystem::path& file, LoadedLibrary& loaded, Header header, Keep keep)
{
    RegularFileReader in(file, filelimits::kLibrary);
    if (!in.ok()) {
        // No file is an empty library; a file that is there and cannot be read is not.
        if (fileStampOf(file)) {
            loaded.problem = unreadableReason(file, filelimits::kLibrary);
        }
        return 0;
    }
    const std::size_t size = in.size();
    try {
        loaded.bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
    } catch (const std::bad_alloc&) {
        loaded.problem = "Cannot read \"" + file.string() + "\": there is not enough memory for its " +
                         std::to_string((size >> 20) + 1) + " MB.";
        return 0;
    }

    constexpr std::size_t kPiece = 64 * 1024;
    loaded.opened = true;
    std::int32_t headerCount = 0;
    std::size_t walked = kHeaderSize;
    while (loaded.size < size) {
        const std::size_t got = in.read(loaded.bytes.get() + loaded.size, std::min(kPiece, size - loaded.size));
        if (got == 0) {
            break;
        }
        const bool headerJustComplete = loaded.size < kHeaderSize && loaded.size + got >= kHeaderSize;
        loaded.size += got;
        const std::string_view bytes(loaded.bytes.get(), loaded.size);
        if (headerJustComplete) {
            headerCount = readInt32(bytes, 10);
            header(headerCount, size);
        }
        if (loaded.size >= kHeaderSize) {
            walked = walkCompleteEntries(bytes, walked, keep);
        }
    }
    if (loaded.size < size) {
        loaded.problem = unreadableReason(file, filelimits::kLibrary);
    }
    return headerCount;
}

} // namespace

LibraryView viewLibrary(std::string_view bytes)
{
    LibraryView view;
    if (bytes.size() < kHeaderSize) {
        return view;
    }
    view.headerCount = readInt32(bytes, 10);
    reserveFor(view.entries, view.headerCount, bytes.size());
    const std::size_t most = mostEntriesIn(bytes.size());
    walkCompleteEntries(bytes, kHeaderSize, [&](std::string_view name, std::string_view path) {
        appendWithin(view.entries, LibraryEntryView{name, path}, most);
    });
    return view;
}

LoadedLibrary loadLibraryFile(const std::filesystem::path& file)
{
    LoadedLibrary loaded;
    std::size_t most = 0;
    loaded.view.headerCount = readInPieces(
        file, loaded,
        [&](std::int32_t count, std::size_t size) {
            reserveFor(loaded.view.entries, count, size);
            most = mostEntriesIn(size);
        },
        [&](std::string_view name, std::string_view path) {
            appendWithin(loaded.view.entries, LibraryEntryView{name, path}, most);
        });
    return loaded;
}

LibraryContents parseLibrary(std::string_view bytes)
{
    return owningCopy(viewLibrary(bytes));
}

LibraryContents readLibraryFile(const std::filesystem::path& file)
{
    LibraryContents contents;
    LoadedLibrary loaded;
    std::size_t most = 0;
    contents.headerCount = readInPieces(
        file, loaded,
        [&](std::int32_t count, std::size_t size) {
            reserveFor(contents.entries, count, size);
            most = mostEntriesIn(size);
        },
        [&](std::string_view name, std::string_view path) {
            appendWithin(contents.entries, LibraryEntry{std::string(name), std::string(path)}, most);
        });
    contents.opened = loaded.opened;
    contents.problem = std::move(loaded.problem);
    return contents;
}

bool fitsLibraryFile(const LibraryEntry& entry)
{
    return entry.name.size() <= kMaxLibraryTextBytes && entry.path.size() <= kMaxLibraryTextBytes;
}

std::string encodeLibrary(const std::vector<LibraryEntry>& entries, std::string& error)
{
    error.clear();
    if (entries.size() > kMaxLibraryEntries) {
        error = "The library holds " + std::to_string(entries.size()) + " pictures, more than the " +
                std::to_string(kMaxLibraryEntries) + " that the programs read back.";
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
    if (total > filelimits::kLibrary) {
        error = "The library would take " + std::to_string(total / (1024 * 1024) + 1) + " MB, more than the " +
                std::to_string(filelimits::kLibrary / (1024 * 1024)) + " MB that the programs read back.";
        return {};
    }

    std::string out(total, '\0');
    ByteWriter writer(out);
    writer.text(kIdentifier);
    writer.int32(static_cast<std::int32_t>(entries.size()));
    for (const LibraryEntry& entry : entries) {
        writer.uint16(entry.name.size());
        writer.text(entry.name);
        writer.uint16(entry.path.size());
        writer.text(entry.path);
    }
    return out;
}

std::string writeLibraryFile(const std::filesystem::path& file, const std::vector<LibraryEntry>& entries)
{
    std::string error;
    const std::string bytes = encodeLibrary(entries, error);
    if (!error.empty()) {
        return error;
    }
    return replaceFileAtomically(file, bytes);
}

} // namespace vistrel
