#pragma once

#include "LibraryFile.h"
#include "LibraryRows.h"
#include "WallpaperScan.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vistrel {

// What one look at a followed folder found: every picture below it, as getWallpaperList gives
// them, or that the folder itself is not there (an unplugged drive, a share not mounted).
struct FollowedScan
{
    std::string folder; // as followed (normalFollowedFolder)
    bool present = true;
    std::vector<LibraryEntry> pictures;
};

// Looks at `folder` afresh: present when it is a folder, and every picture below it as Add Dir's
// scan finds them (links followed, loops entered once). `onReached` is told of each folder before
// it is listed (see getWallpaperList).
FollowedScan scanFollowedFolder(const std::string& folder, const FolderReached& onReached = {});

// Looks at `place`, a folder at or below one of `followed`, afresh: where it went away (a
// subfolder deleted), its nearest existing parent is looked at instead, up to the followed folder,
// whose absence is kept as such.
FollowedScan scanFollowedPlace(const std::string& place, const std::vector<std::string>& followed);

// A picture or folder that the file system reported as renamed or moved, from one path to the
// other (both full paths as the library stores them).
struct ReportedMove
{
    std::string from;
    std::string to;
};

// The changes that bring a library up to date with its followed folders.
struct FollowedUpdate
{
    // Entries to rename in place, by index into the entries given: the same entry (and the same
    // place in the list) under a new path and name.
    struct Rename
    {
        std::size_t index;
        LibraryEntry entry;
    };
    std::vector<Rename> renamed;
    // Indexes of the entries to remove, ascending.
    std::vector<std::size_t> removed;
    // Pictures to append, in scan order.
    std::vector<LibraryEntry> added;

    bool empty() const { return renamed.empty() && removed.empty() && added.empty(); }
};

// Compares the library's entries with fresh scans of followed folders:
// - A picture found below a followed folder whose key (the lower-cased path, as the library tells
//   entries apart) the library lacks is added, once, however many followed folders reach it.
// - An entry that lies below a scanned folder (its stored path starts with the folder's) and was
//   not found by any scan is removed; but while a followed folder that holds it is not there,
//   it stays, so a drive that comes back finds its pictures where they were.
// - An entry that a reported move took to a path that the scans found is renamed instead, so the
//   same entry lives on under its new path. A move of a folder moves every entry below it. A
//   display name that was the old file name becomes the new one; a name of the user's own stays.
// - Entries outside every scanned folder (added by Add File, or from folders not followed) and
//   entries with a key already in the list stay as they are.
FollowedUpdate planFollowedUpdate(const std::vector<LibraryEntry>& entries, const std::vector<FollowedScan>& scans,
                                  const std::vector<ReportedMove>& moves = {});

// The same for the rows of a list that keeps its keys: only the entries below the scanned folders
// are looked at, so a picture copied into a followed folder of a large library costs little more
// than the scan of its folder. (The list of entries above lower-cases every path first.)
FollowedUpdate planFollowedUpdate(const LibraryRows& rows, const std::vector<FollowedScan>& scans,
                                  const std::vector<ReportedMove>& moves = {});

// The entries with `update` carried out: renames in place, removals, then the additions at the end.
std::vector<LibraryEntry> applyFollowedUpdate(std::vector<LibraryEntry> entries, const FollowedUpdate& update);

} // namespace vistrel
