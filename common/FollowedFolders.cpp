/*
 * Reads, edits and writes the list of followed folders as escaped lines, and tests whether a path
 * lies below a followed folder. unescape undoes the escaping that encodeFollowedFolders writes,
 * and both directions drop empty, relative and repeated folders and stop at kMaxFollowedFolders.
 * updateFollowedFile takes the folder's FileMutex and hands over to updateFollowedFileLocked,
 * which reads the current list, lets the caller change it, and replaces the file only when the
 * encoded bytes differ.
 */
#include "FollowedFolders.h"

#include "AtomicFile.h"
#include "FileReader.h"
#include "QuotedName.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace vistrel {

namespace {

// A list of a thousand folders of a few hundred bytes each is far below this.
constexpr std::uintmax_t kFollowedFileLimit = 1u << 20;

// A backslash before "n" or "r" gives a line feed or carriage return; before any other character
// it gives just that character, so "\\" reads as one backslash. A backslash that ends the line is
// kept as it stands.
std::string unescape(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += line[i];
        }
    }
    return out;
}

} // namespace

// Example: "/home/a//" gives "/home/a", "///" gives "/", and "home/a" gives the empty string,
// which callers drop.
std::string normalFollowedFolder(std::string_view folder)
{
    if (folder.empty() || folder.front() != '/') {
        return {};
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    return std::string(folder);
}

std::vector<std::string> parseFollowedFolders(std::string_view bytes)
{
    std::vector<std::string> folders;
    std::unordered_set<std::string> seen;
    // Only distinct, valid folders count toward the limit, so lines that are dropped never end the
    // reading early.
    while (!bytes.empty() && folders.size() < kMaxFollowedFolders) {
        // With no line feed left, find gives npos and the line runs to the end, so a last line
        // without a line feed is still read.
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Unescaped before it is normalised, so an escaped line feed inside a name stays part of
        // the folder.
        std::string folder = normalFollowedFolder(unescape(line));
        if (!folder.empty() && seen.insert(folder).second) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

std::string encodeFollowedFolders(const std::vector<std::string>& folders)
{
    std::string out;
    std::unordered_set<std::string> seen;
    std::size_t written = 0;
    for (const std::string& given : folders) {
        const std::string folder = normalFollowedFolder(given);
        if (folder.empty() || !seen.insert(folder).second) {
            continue;
        }
        // Counted after the duplicate check, as parseFollowedFolders counts, so every folder
        // written is read back.
        if (++written > kMaxFollowedFolders) {
            break;
        }
        for (const char c : folder) {
            switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
            }
        }
        out += '\n';
    }
    return out;
}

std::vector<std::string> readFollowedFile(const std::filesystem::path& file)
{
    const std::optional<std::string> bytes = readWholeFile(file, kFollowedFileLimit);
    return bytes ? parseFollowedFolders(*bytes) : std::vector<std::string>{};
}

std::string updateFollowedFile(const std::filesystem::path& file, FileMutex& mutex,
                               const std::function<void(std::vector<std::string>& folders)>& change)
{
    if (!mutex.tryLockFor(kFileLockPatience)) {
        return quotedName(file.string()) + " is being written by another program, which has held it for more than " +
               std::to_string(kFileLockPatience.count() / 1000) + " seconds.";
    }
    // adopt_lock takes over the lock that tryLockFor just took, so it is released on every return,
    // also when `change` throws.
    const std::lock_guard<FileMutex> guard(mutex, std::adopt_lock);
    return updateFollowedFileLocked(file, change);
}

std::string updateFollowedFileLocked(const std::filesystem::path& file,
                                     const std::function<void(std::vector<std::string>& folders)>& change)
{
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is missing still counts as
    // existing; it then fails the read below and is not replaced.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    if (exists && !readWholeFile(file, kFollowedFileLimit)) {
        // Replacing a file that cannot be read would lose the folders it holds.
        return unreadableReason(file, kFollowedFileLimit);
    }
    const std::vector<std::string> before = readFollowedFile(file);
    std::vector<std::string> folders = before;
    change(folders);
    const std::string bytes = encodeFollowedFolders(folders);
    // The old list is compared as re-encoded bytes, so an edit that leaves the list as it was does
    // not rewrite a file that differs only by CRs or dropped lines. A missing file is always
    // written.
    if (exists && bytes == encodeFollowedFolders(before)) {
        return {};
    }
    removeStaleTemporaries(file);
    return replaceFileAtomically(file, bytes);
}

// The byte after the prefix must be '/': "/a/bc" is not in "/a/b", and "/a/b" is not in itself.
// The root holds every absolute path except "/".
bool isInFollowedFolder(std::string_view path, std::string_view folder)
{
    if (folder == "/") {
        return path.size() > 1 && path.front() == '/';
    }
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

} // namespace vistrel
