#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// One picture of the library, as stored: the display name and the full path in the letter case
// in which it was found. Text is UTF-8; the file's length fields count bytes.
struct LibraryEntry
{
    std::string name;
    std::string path;
    friend bool operator==(const LibraryEntry&, const LibraryEntry&) = default;
};

struct LibraryContents
{
    bool opened = false;               // false when the file could not be opened
    std::int32_t headerCount = 0;      // the count stored in the header; 0 when the header is incomplete
    std::vector<LibraryEntry> entries; // every complete entry with a path up to the end of the file, in file order
    // Why a file that is there was not read whole (too large, not a regular file, not readable, a
    // read error), fit to show a user; empty when it was, or when there is no file at all. A
    // library that could not be read is not an empty one: whoever writes the file asks first.
    std::string problem;
};

// Reading never trusts a length or count from the file: the header's count only comes back as
// `headerCount` (and sizes the list where the file can hold that many), and a partial last entry is
// dropped. An entry without a path is no entry, and entries after the first kMaxLibraryEntries are
// not read. A file larger than filelimits::kLibrary is not read;
// below it, the entries take at most what the smallest entries that fit the file would take.
// (A file of such entries, five bytes each, costs six times its size as views, thirteen as copies.)
LibraryContents parseLibrary(std::string_view bytes);
LibraryContents readLibraryFile(const std::filesystem::path& file);

// The same entries as views into bytes that the caller keeps: no text is copied. A list that turns
// each name and path into items of its own should read through loadLibraryFile: copying every text
// into a std::string first costs many times the reading of the file itself.
struct LibraryEntryView
{
    std::string_view name;
    std::string_view path;
};
struct LibraryView
{
    std::int32_t headerCount = 0;
    std::vector<LibraryEntryView> entries;
};
LibraryView viewLibrary(std::string_view bytes);

// The file read and its entries found in one go, each piece walked right after it is read while
// it is still in the processor's cache. The views point into `bytes`, which moves with this object.
struct LoadedLibrary
{
    bool opened = false;
    std::string problem; // as LibraryContents::problem
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    LibraryView view;
};
LoadedLibrary loadLibraryFile(const std::filesystem::path& file);

// The most entries that are read from a file, and written to one: ten times the largest library
// known (a hundred thousand pictures). A crafted file of the smallest entries would otherwise cost
// the library manager gigabytes within the file's size limit.
inline constexpr std::size_t kMaxLibraryEntries = 1000000;

// Length fields are unsigned 16-bit byte counts; a name or path longer than this is refused.
inline constexpr std::size_t kMaxLibraryTextBytes = 0xFFFF;
bool fitsLibraryFile(const LibraryEntry& entry);

// The file's bytes for `entries`, or an empty string and a reason in `error` when an entry does not
// fit, or the file would be larger than the readers take.
std::string encodeLibrary(const std::vector<LibraryEntry>& entries, std::string& error);

// Replaces the file atomically. Returns an empty string on success, otherwise the reason.
std::string writeLibraryFile(const std::filesystem::path& file, const std::vector<LibraryEntry>& entries);

} // namespace vistrel
