#pragma once

#include <filesystem>
#include <string_view>

namespace vistrel {

// Names of the files and programs inside the application folder.
namespace appfiles {
inline constexpr std::string_view kSettings = "Settings.ini";
inline constexpr std::string_view kLibrary = "Library.ostr";
inline constexpr std::string_view kPreviewPage = "Preview.html";
inline constexpr std::string_view kHelpFolder = "Help";
inline constexpr std::string_view kHelpFile = "Help/kelvo.chm";
inline constexpr std::string_view kReadmeData = "Tarnwick.dat"; // beside the read-me viewer, in Help
inline constexpr std::string_view kMainProgram = "Kelvore";
inline constexpr std::string_view kLibraryManager = "Ostrand";
inline constexpr std::string_view kWarningProgram = "Help/Warning";
inline constexpr std::string_view kReadmeProgram = "Help/Readme";
// Put into the application folder by the install rules: an installed copy keeps the user's files
// in the per-user data folder even where the user could write the application folder.
inline constexpr std::string_view kInstalledMark = "Installed.txt";
// The per-user data folder, below the user's application-data folder, for an installed copy.
inline constexpr std::string_view kDataFolder = "Vistrel";
// The desktop bitmap, below the user's application-data folder.
inline constexpr std::string_view kDesktopBitmap = "Vistrel/Kvdesk.BMP";
} // namespace appfiles

// A file of the application folder: the folder joined with a relative name such as "Help/Warning".
std::filesystem::path appFile(const std::filesystem::path& appFolder, std::string_view relativeName);

// The companions in "Help" find the application folder by cutting the folder name "Help" off
// their own folder. A folder that is not named "Help" is taken as the application folder itself,
// so a misplaced companion looks beside itself rather than somewhere unrelated.
std::filesystem::path appFolderFromHelpFolder(const std::filesystem::path& helpFolder);

} // namespace vistrel
