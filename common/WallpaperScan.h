#pragma once

#include "LibraryFile.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace vistrel {

// The name endings of the pictures that Add Dir's scan takes and Add File's filter shows, in lower
// case.
// HEIF pictures from phones come as .heic (and .heif), AVIF as .avif, JPEG XL as .jxl.
inline constexpr std::array<std::string_view, 9> kWallpaperSuffixes{".jpg",  ".bmp",  ".gif",  ".png", ".webp",
                                                                    ".heic", ".heif", ".avif", ".jxl"};

// True when `fileName` ends in one of kWallpaperSuffixes, the letters' case aside: "x.JPG" and
// "x.WebP" are pictures, "x.jpeg" is not.
bool isWallpaperFileName(std::string_view fileName);

// Receives the pictures of one scanned folder (possibly none), once per folder, in scan order.
// The receiver may take the entries out of the vector.
using FolderPictures = std::function<void(std::vector<LibraryEntry>& pictures)>;

// Scans `folder` and all folders below it breadth-first: first the pictures of `folder`, then
// those of its subfolders level by level. Within a folder, subfolders and files are taken in
// byte order of their names so that the same tree always gives the same list. Each entry's
// path is the folder path joined with the file name, in the letter case found on disk.
//
// The scan ends on any tree: no folder is entered twice, so a link back to a folder already
// visited is not followed. A folder that cannot be listed, or vanishes, contributes nothing and
// the scan goes on. A picture whose name or path does not fit the library file is skipped.
// Nothing is reported when `folder` is empty or not a folder.
void getWallpaperList(const std::filesystem::path& folder, const FolderPictures& onFolder);

// Told of each folder the scan enters, by its path as the entries' paths begin (no '/' at the
// end but for "/"), before the folder is listed: what watches the folder for changes then misses
// nothing between its watch and the listing.
using FolderReached = std::function<void(const std::string& folder)>;
void getWallpaperList(const std::filesystem::path& folder, const FolderPictures& onFolder,
                      const FolderReached& onReached);

} // namespace vistrel
