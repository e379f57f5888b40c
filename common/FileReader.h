#pragma once

#include "UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vistrel {

// The largest file of each kind that a reader takes; anything larger reads as unreadable. A
// Settings.ini of a hundred users, or a .reg file, is a few tens of kilobytes. The library's limit
// holds the most entries the programs keep (kMaxLibraryEntries, a million) with names and paths of
// some 250 bytes together, which the folders of a photo archive reach; a reader then costs about the
// file's size once more.
namespace filelimits {
inline constexpr std::uintmax_t kSettings = 4u << 20;
inline constexpr std::uintmax_t kRegistry = 4u << 20;
inline constexpr std::uintmax_t kAutostartEntry = 1u << 20;
inline constexpr std::uintmax_t kLibrary = 256u << 20;
// Any other text file that a program reads whole.
inline constexpr std::uintmax_t kText = 16u << 20;
} // namespace filelimits

// One version of a file: any write, in place or by replacing the file, gives another stamp.
struct FileStamp
{
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::uintmax_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file `file` names now, without opening it; nothing when there is none.
std::optional<FileStamp> fileStampOf(const std::filesystem::path& file);

// A regular file opened for reading. The open never waits (a FIFO or a device in the file's place
// would block it, or never end), and anything but a regular file of at most `limit` bytes is
// refused: ok() is then false.
class RegularFileReader
{
public:
    RegularFileReader(const std::filesystem::path& file, std::uintmax_t limit);

    bool ok() const { return m_fd.valid(); }
    // The size and stamp when the file was opened.
    std::size_t size() const { return static_cast<std::size_t>(m_stamp.size); }
    const FileStamp& stamp() const { return m_stamp; }
    // Reads up to `count` bytes; 0 at the end of the file or on an error (then failed() is true).
    std::size_t read(char* into, std::size_t count);
    bool failed() const { return m_failed; }
    // The rest of the file; nothing when it cannot be read or grows beyond the limit meanwhile.
    std::optional<std::string> readAll();

private:
    UniqueFd m_fd;
    std::uintmax_t m_limit = 0;
    FileStamp m_stamp;
    bool m_failed = false;
};

// The whole content of a regular file of at most `limit` bytes, or nothing when it is missing,
// not a regular file, larger than `limit` (also when it grows beyond it while being read), or
// cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::uintmax_t limit = filelimits::kText);

// Why `file` cannot be read whole within `limit` bytes (missing, not a regular file, too large, or
// the system's error), fit to show a user.
std::string unreadableReason(const std::filesystem::path& file, std::uintmax_t limit);

} // namespace vistrel
