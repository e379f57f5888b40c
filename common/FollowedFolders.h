#pragma once

#include "IniFile.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The folders whose pictures the library keeps up to date, kept per user in "Followed.txt" beside
// Library.ostr (the older programs read only the library and never look at it).
//
// The file is text, one folder a line, in the order they were followed. Paths are bytes, and a
// Linux folder name may hold a line feed: a backslash is written "\\", a line feed "\n" and a
// carriage return "\r". A line that is empty, a duplicate or not an absolute path is passed over;
// a CR before the LF (a file edited elsewhere) is taken as part of the line end.
inline constexpr std::string_view kFollowedFileName = "Followed.txt";

// The followed folders that the main program rescans instead of watching (the user's limit of
// watched folders was reached, or the system lost track of their changes), kept beside
// Followed.txt in its form for the library manager, which tells them once and empties the file.
inline constexpr std::string_view kFollowNoticesFileName = "FollowNotices.txt";

// At most this many folders are read or written: a crafted file would otherwise cost a watcher
// without bound.
inline constexpr std::size_t kMaxFollowedFolders = 1000;

// The folder as it is stored and compared: trailing slashes taken off ("/" stays "/"). Empty when
// `folder` is not an absolute path.
std::string normalFollowedFolder(std::string_view folder);

std::vector<std::string> parseFollowedFolders(std::string_view bytes);
std::string encodeFollowedFolders(const std::vector<std::string>& folders);

// The folders in `file`; none when it is missing, unreadable or too large.
std::vector<std::string> readFollowedFile(const std::filesystem::path& file);

// Reads `file`, lets `change` edit the list, and replaces the file when the list changed, all under
// `mutex` (the lock of the folder, which the library's writers take as well), so two programs that
// follow a folder at once lose neither. Returns an empty string on success, otherwise the reason.
std::string updateFollowedFile(const std::filesystem::path& file, FileMutex& mutex,
                               const std::function<void(std::vector<std::string>& folders)>& change);
// The same for a caller that holds the folder's lock already (to write the library with it).
std::string updateFollowedFileLocked(const std::filesystem::path& file,
                                     const std::function<void(std::vector<std::string>& folders)>& change);

// Whether `path` lies in `folder` or below it (byte-wise, as stored; `folder` normal).
bool isInFollowedFolder(std::string_view path, std::string_view folder);

} // namespace vistrel
