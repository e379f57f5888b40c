/*
 * Writes fresh scans of followed folders into the library file. It takes the folder's file lock
 * within a patience limit, loads the library, plans the changes with planFollowedUpdate, applies
 * them and writes the file whole. A lock or load failure returns only a problem; an empty plan
 * returns with nothing written and no problem.
 */
#include "FollowedLibraryFile.h"

#include "FolderFileMutex.h"
#include "common/AtomicFile.h"
#include "common/IniFile.h"
#include "common/QuotedName.h"

#include <mutex>

namespace vistrel {

FollowedWrite writeFollowedUpdate(const std::filesystem::path& libraryFile, const std::vector<FollowedScan>& scans,
                                  const std::vector<ReportedMove>& moves)
{
    FollowedWrite outcome;
    FolderFileMutex mutex(libraryFile);
    if (!mutex.tryLockFor(kFileLockPatience)) {
        outcome.problem = quotedName(libraryFile.string()) + " is being written by another program.";
        return outcome;
    }
    // Adopts the lock tryLockFor took, so every return below releases it.
    const std::lock_guard<FolderFileMutex> guard(mutex, std::adopt_lock);
    const LoadedLibrary loaded = loadLibraryFile(libraryFile);
    if (!loaded.problem.empty()) {
        outcome.problem = loaded.problem;
        return outcome;
    }
    // The loaded views are copied into owned strings before the plan changes them.
    std::vector<LibraryEntry> entries;
    entries.reserve(loaded.view.entries.size());
    for (const LibraryEntryView& entry : loaded.view.entries) {
        entries.push_back({std::string(entry.name), std::string(entry.path)});
    }
    const FollowedUpdate update = planFollowedUpdate(entries, scans, moves);
    if (update.empty()) {
        return outcome;
    }
    for (const FollowedUpdate::Rename& rename : update.renamed) {
        // The old paths are read before applyFollowedUpdate replaces the entries, because
        // rename.index points into the old list.
        outcome.renamed.push_back({entries[rename.index].path, rename.entry.path});
    }
    entries = applyFollowedUpdate(std::move(entries), update);
    removeStaleTemporaries(libraryFile);
    outcome.problem = writeLibraryFile(libraryFile, entries);
    if (outcome.problem.empty()) {
        outcome.written = true;
        outcome.entries = std::move(entries);
    } else {
        // A failed write leaves the file as it was, so no rename is reported.
        outcome.renamed.clear();
    }
    return outcome;
}

} // namespace vistrel
