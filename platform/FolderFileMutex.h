#pragma once

#include "common/IniFile.h"

#include <chrono>
#include <filesystem>
#include <mutex>

namespace vistrel {

// Serialises this user's read-modify-write cycles of the files in one folder, across processes,
// with an exclusive flock on a lock file named after the folder (its device and inode) in the
// user's own runtime folder (userLockFolder()). Locking the file itself would not do: each write
// renames a new file over it, so a waiter could end up holding a lock on a file that is no longer
// there. Locking the folder itself would let anyone who can read it (another user of a shared
// portable folder) hold every writer up for as long as they like; the user's runtime folder is
// his alone, so only his own programs ever wait for each other, and nothing is left behind in the
// folder of the file.
//
// A lock is waited for at most the patience given (lock(): kFileLockPatience); tryLockFor() then
// says it was not had. When the file's folder or the lock folder cannot be opened, or the file
// system has no flock, the lock is taken at once without the guarantee against a concurrent
// writer: writes stay atomic. Within the process a timed mutex keeps threads that share this
// object apart, which flock on one open descriptor would not.
class FolderFileMutex : public FileMutex
{
public:
    explicit FolderFileMutex(std::filesystem::path file);
    // With the lock files in `lockFolder`, which must be the user's alone.
    FolderFileMutex(std::filesystem::path file, std::filesystem::path lockFolder);
    ~FolderFileMutex() override;
    FolderFileMutex(const FolderFileMutex&) = delete;
    FolderFileMutex& operator=(const FolderFileMutex&) = delete;

    // Waits at most kFileLockPatience; a lock still held elsewhere by then is gone on without.
    void lock() override;
    void unlock() override;
    bool tryLockFor(std::chrono::milliseconds patience) override;

    // The folder of this user's lock files, the first of LockFolderPlaces::ofThisProcess() that
    // is a real folder owned by the user that nobody else may write. Empty when there is none.
    static std::filesystem::path userLockFolder();

private:
    // Opens this folder's lock file; -1 when there is no usable lock folder or file.
    int openLockFile() const;

    std::filesystem::path m_folder;
    std::filesystem::path m_lockFolder;
    bool m_lockFolderGiven = false;
    std::timed_mutex m_threads;
    int m_fd = -1;
};

} // namespace vistrel
