#pragma once

#include "common/ProfileStore.h"

#include <filesystem>
#include <mutex>

namespace vistrel {

// Serialises read-modify-write cycles of a file across processes with an advisory flock on the folder
// that holds it. Locking the file itself would not do: each write renames a new file over it, so a
// waiter could end up holding a lock on a file that is no longer there. Locking the folder leaves no
// lock file behind in it. Each lock() opens the folder afresh, so nothing is held between cycles.
//
// When the folder cannot be opened or locked (it is gone, or a file system without flock), lock()
// goes on unlocked: writes stay atomic, they only lose the guarantee against a concurrent writer.
// Within the process a mutex keeps threads that share this object apart, which flock on one open
// descriptor would not.
class FolderFileMutex : public FileMutex
{
public:
    explicit FolderFileMutex(std::filesystem::path file);
    ~FolderFileMutex() override;
    FolderFileMutex(const FolderFileMutex&) = delete;
    FolderFileMutex& operator=(const FolderFileMutex&) = delete;

    void lock() override;
    void unlock() override;

private:
    std::filesystem::path m_folder;
    std::mutex m_threads;
    int m_fd = -1;
};

} // namespace vistrel
