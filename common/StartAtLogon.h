#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vistrel {

// The start-at-log-on registration: the value "Kelvore" of the current user's Run key.
namespace startatlogon {
inline constexpr std::string_view kValueName = "Kelvore";
inline constexpr std::string_view kReadKeyPath = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kWriteKeyPath =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kSubKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
} // namespace startatlogon

// The command line that starts the system from `appFolder` at log-on: the disclaimer launcher,
// quoted, then its switch "/m" (start the main program hidden).
std::string startAtLogonCommand(std::string_view appFolder);

// Whether a stored Run value is this folder's registration: the quoted launcher, a blank and "/m"
// exactly, where the launcher is this folder's or, by `sameFile`, the very same file under another
// spelling (a folder link, or another letter case on a file system that ignores case). A path
// that differs only in letter case names another file on most Linux file systems, and would
// start nothing at log-on.
bool namesThisApplication(std::string_view runValue, std::string_view appFolder,
                          const std::function<bool(const std::string&, const std::string&)>& sameFile);

// Whether two paths name one existing file.
bool sameExistingFile(const std::string& a, const std::string& b);

} // namespace vistrel
