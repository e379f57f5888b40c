/*
 * Brings a library's entries in line with fresh scans of its followed folders. scanFollowedFolder
 * and scanFollowedPlace produce FollowedScan values. planFollowedUpdate passes them, together with
 * the moves that were reported, to plan, which compares entries and pictures by lower-cased key
 * and gives renames, removals and additions. applyFollowedUpdate carries such a plan out on a copy
 * of the entries. The two overloads of planFollowedUpdate differ only in where the keys and the
 * test for a listed key come from: they are computed here for a plain vector, or taken from
 * LibraryRows.
 */
#include "FollowedUpdate.h"

#include "FollowedFolders.h"
#include "TextCase.h"
#include "WallpaperScan.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vistrel {

namespace {

// "/a/b.jpg" gives "b.jpg"; a path with no slash is returned whole.
std::string_view fileNameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where the reported moves took `path`: the move of the path itself or of the nearest folder
// above it, followed through later moves of the result. A chain of moves is bounded by their
// number, so moves back and forth end.
class MoveMap
{
public:
    // Moves with an empty source, or that stay in place, are dropped; of two moves from the same
    // path, the later one wins.
    explicit MoveMap(const std::vector<ReportedMove>& moves)
    {
        for (const ReportedMove& move : moves) {
            if (!move.from.empty() && move.from != move.to) {
                m_to[move.from] = move.to;
            }
        }
    }

    std::string follow(const std::string& path) const
    {
        if (m_to.empty()) {
            return path;
        }
        std::string current = path;
        // Each step applies one move, and there are at most as many steps as moves, so with "/a"
        // to "/b" and "/b" to "/a" the loop stops after two steps instead of cycling.
        for (std::size_t step = 0; step < m_to.size(); ++step) {
            if (!moveOnce(current)) {
                break;
            }
        }
        return current;
    }

private:
    bool moveOnce(std::string& path) const
    {
        // Tries the whole path, then each shorter prefix that ends before a slash, so the longest
        // moved prefix wins and only whole names match. With "/p" moved to "/q", "/p/x/y.jpg"
        // tries "/p/x/y.jpg", "/p/x" and "/p", and becomes "/q/x/y.jpg"; "/pp/z" is left alone.
        // The bare root is never tried.
        std::size_t end = path.size();
        while (end > 0) {
            const auto it = m_to.find(path.substr(0, end));
            if (it != m_to.end()) {
                path = it->second + path.substr(end);
                return true;
            }
            end = path.rfind('/', end - 1);
            if (end == std::string::npos || end == 0) {
                break;
            }
        }
        return false;
    }

    std::unordered_map<std::string, std::string> m_to;
};

} // namespace

FollowedScan scanFollowedFolder(const std::string& folder, const FolderReached& onReached)
{
    FollowedScan scan;
    scan.folder = folder;
    std::error_code ec;
    scan.present = std::filesystem::is_directory(folder, ec);
    if (scan.present) {
        getWallpaperList(
            folder,
            [&](std::vector<LibraryEntry>& pictures) {
                scan.pictures.insert(scan.pictures.end(), std::make_move_iterator(pictures.begin()),
                                     std::make_move_iterator(pictures.end()));
            },
            onReached);
    }
    return scan;
}

// Walks up while `at` is not a folder and not itself followed. If "/m/f" is followed and
// "/m/f/sub" was deleted, "/m/f" is scanned. A followed folder that is gone stops the walk and is
// scanned as absent.
FollowedScan scanFollowedPlace(const std::string& place, const std::vector<std::string>& followed)
{
    std::string at = place;
    std::error_code ec;
    while (!std::filesystem::is_directory(at, ec) &&
           std::find(followed.begin(), followed.end(), at) == followed.end()) {
        const std::size_t slash = at.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            break;
        }
        at.resize(slash);
    }
    return scanFollowedFolder(at);
}

namespace {

// The plan for entries whose keys `keyAt(index)` gives, and where `wasListed(key)` says whether
// the list held a key before the update. Only entries below a scanned folder are looked at: the
// moves that the watcher reports start in folders it asks to scan again.
template <typename KeyAt, typename WasListed>
FollowedUpdate plan(const std::vector<LibraryEntry>& entries, KeyAt keyAt, WasListed wasListed,
                    const std::vector<FollowedScan>& scans, const std::vector<ReportedMove>& moves)
{
    FollowedUpdate update;

    // Every picture the scans found, by key, and the keys in scan order for the additions.
    std::unordered_map<std::string, const LibraryEntry*> found;
    // The pointers refer to keys stored in the map's nodes, which stay in place while more keys
    // are inserted.
    std::vector<const std::string*> foundOrder;
    std::vector<std::string_view> presentFolders;
    std::vector<std::string_view> absentFolders;
    for (const FollowedScan& scan : scans) {
        if (!scan.present) {
            absentFolders.push_back(scan.folder);
            continue;
        }
        presentFolders.push_back(scan.folder);
        for (const LibraryEntry& picture : scan.pictures) {
            // The first scan that finds a key keeps it, so a picture that overlapping folders
            // reach is added once.
            const auto [it, inserted] = found.emplace(lowerCaseKey(picture.path), &picture);
            if (inserted) {
                foundOrder.push_back(&it->first);
            }
        }
    }
    const auto below = [](const std::vector<std::string_view>& folders, std::string_view path) {
        return std::any_of(folders.begin(), folders.end(),
                           [&](std::string_view folder) { return isInFollowedFolder(path, folder); });
    };

    // The keys that left the list and came into it by this update.
    std::unordered_set<std::string> gone;
    std::unordered_set<std::string> came;
    // Tells whether a key is listed as the plan has left the list so far: keys renamed away or
    // removed no longer count, and keys renamed into or added do.
    const auto listed = [&](const std::string& key) {
        return came.count(key) != 0 || (gone.count(key) == 0 && wasListed(key));
    };

    const MoveMap moveMap(moves);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LibraryEntry& entry = entries[i];
        // Entries below no present scanned folder, including those below absent folders only, stay
        // untouched.
        if (!below(presentFolders, entry.path)) {
            continue;
        }
        const std::string& key = keyAt(i);
        if (found.count(key) != 0) {
            continue;
        }
        const std::string movedPath = moveMap.follow(entry.path);
        if (movedPath != entry.path) {
            std::string movedKey = lowerCaseKey(movedPath);
            const auto it = found.find(movedKey);
            // Renamed only onto a found path that no entry holds yet, counting earlier renames, so
            // two entries never end up on one path.
            if (it != found.end() && !listed(movedKey)) {
                LibraryEntry renamed{entry.name, movedPath};
                if (entry.name == fileNameOf(entry.path)) {
                    renamed.name = it->second->name;
                }
                // When fitsLibraryFile rejects the renamed entry, the old entry falls through to
                // removal, and the picture at the new path is added below as a new one.
                if (fitsLibraryFile(renamed)) {
                    gone.insert(key);
                    came.insert(std::move(movedKey));
                    update.renamed.push_back({i, std::move(renamed)});
                    continue;
                }
            }
        }
        // Kept while any absent scanned folder holds it, so it is still there when a drive comes
        // back.
        if (!below(absentFolders, entry.path)) {
            update.removed.push_back(i);
            gone.insert(key);
        }
    }

    // Additions come in scan order and skip keys that are already listed or were renamed into.
    for (const std::string* key : foundOrder) {
        if (!listed(*key)) {
            came.insert(*key);
            update.added.push_back(*found.at(*key));
        }
    }
    return update;
}

} // namespace

// Every path is lower-cased once, so this costs work for the whole library, not just the scanned
// folders.
FollowedUpdate planFollowedUpdate(const std::vector<LibraryEntry>& entries, const std::vector<FollowedScan>& scans,
                                  const std::vector<ReportedMove>& moves)
{
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const LibraryEntry& entry : entries) {
        keys.push_back(lowerCaseKey(entry.path));
    }
    const std::unordered_set<std::string> listed(keys.begin(), keys.end());
    return plan(
        entries, [&](std::size_t i) -> const std::string& { return keys[i]; },
        [&](const std::string& key) { return listed.count(key) != 0; }, scans, moves);
}

FollowedUpdate planFollowedUpdate(const LibraryRows& rows, const std::vector<FollowedScan>& scans,
                                  const std::vector<ReportedMove>& moves)
{
    return plan(
        rows.entries(), [&](std::size_t i) -> const std::string& { return rows.keyAt(i); },
        [&](const std::string& key) { return rows.contains(key); }, scans, moves);
}

std::vector<LibraryEntry> applyFollowedUpdate(std::vector<LibraryEntry> entries, const FollowedUpdate& update)
{
    // Renames run first, by the original indexes, before removals shift the positions; an index
    // out of range is skipped.
    for (const FollowedUpdate::Rename& rename : update.renamed) {
        if (rename.index < entries.size()) {
            entries[rename.index] = rename.entry;
        }
    }
    std::vector<bool> gone(entries.size(), false);
    for (const std::size_t index : update.removed) {
        if (index < gone.size()) {
            gone[index] = true;
        }
    }
    std::vector<LibraryEntry> result;
    // gone has one flag per entry and the flags are not counted twice, so the subtraction cannot
    // go below zero.
    result.reserve(entries.size() - static_cast<std::size_t>(std::count(gone.begin(), gone.end(), true)) +
                   update.added.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!gone[i]) {
            result.push_back(std::move(entries[i]));
        }
    }
    result.insert(result.end(), update.added.begin(), update.added.end());
    return result;
}

} // namespace vistrel
