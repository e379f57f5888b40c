#pragma once

#include "AtomicFile.h"
#include "FileReader.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vistrel {

// Serialises read-modify-write cycles of a file across processes. The platform layer provides
// the real one (an advisory lock); without one, writes are still atomic but may race.
class FileMutex
{
public:
    virtual ~FileMutex() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Takes the lock, waiting at most `patience`: false when it is still held elsewhere by then. A
    // mutex that cannot be held up by anyone else takes it at once.
    virtual bool tryLockFor(std::chrono::milliseconds patience)
    {
        (void)patience;
        lock();
        return true;
    }
};

// How long a write waits for another writer of the same file before it gives up and says so. A
// write holds the lock for milliseconds; a holder that keeps it for seconds is stuck or hostile.
inline constexpr std::chrono::milliseconds kFileLockPatience{5000};

// The result of a write: empty when it was written, otherwise why not, fit to show a user.
struct WriteResult
{
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

// An INI ("profile") file read and written one key at a time:
// - section names match exactly (they are user names, and Linux user names differ by letter
//   case); key names match without regard to case; blanks around names and values are ignored;
// - a matching pair of surrounding quotes is removed from a value on reading;
// - at most kMaxValueChars characters of a value are returned, never half a character (a byte
//   that is not valid UTF-8 counts as one character); a default comes back cut the same way;
// - a missing file, section or key gives the default; the first write creates file and section;
// - the first of several sections or keys of one name is the one read and written;
// - a line starting with ';' is a comment; a header without its ']' or a line without '=' is
//   neither section nor key, and is kept as it is;
// - every other line (other sections, keys, comments, blank lines) is kept byte for byte;
// - CRLF is written, LF and CRLF are read;
// - a file that is not a regular file, or is larger than filelimits::kSettings, reads as missing
//   and is never replaced; an unchanged file is not read again;
// - each write replaces the file atomically, and is refused when the file is read-only;
// - a write that could not be read back as written is refused (see iniAccepts).
class IniFile
{
public:
    static constexpr std::size_t kMaxValueChars = 254;

    explicit IniFile(std::filesystem::path file, FileMutex* mutex = nullptr);

    std::string read(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Fails (with the reason) when the write is refused, another writer holds the file's lock for
    // longer than kFileLockPatience, or the file could not be read or written; the old file then
    // stays as it was. Each write reaches the disk before it returns, which costs milliseconds; a
    // burst of writes of one key (a knob dragged) may write its steps Unsynced and its last value
    // Synced.
    WriteResult write(std::string_view section, std::string_view key, std::string_view value,
                      Durability durability = Durability::Synced);

    const std::filesystem::path& file() const { return m_file; }

private:
    struct Cache;

    std::filesystem::path m_file;
    FileMutex* m_mutex;
    std::shared_ptr<Cache> m_cache; // the text last read, shared by copies of the store
};

// The text-level rules of the store, without the file: used by IniFile and by the fuzzer.
// A value, key or section holding a line break would plant lines of its own (a path such as
// "a\nVisibility=10" would set another key), and a key holding "=" or starting like a comment
// or a section header would not be found again: such writes are refused and change nothing.
bool iniAccepts(std::string_view section, std::string_view key, std::string_view value);
std::string iniLookup(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view defaultValue);
std::string iniUpdate(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

} // namespace vistrel
