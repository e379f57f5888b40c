#include "FolderFileMutex.h"

#include "OwnFolder.h"
#include "common/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {

namespace {

// The folder of this user's lock files, opened; the path chosen in `chosen`.
int openLockFolder(std::filesystem::path& chosen)
{
    QString folder;
    QString ignored;
    const int fd = openUserLockFolder(LockFolderPlaces::ofThisProcess(), folder, ignored);
    if (fd >= 0) {
        chosen = QFile::encodeName(folder).toStdString();
    }
    return fd;
}

enum class LockResult
{
    Locked,
    TimedOut,
    Unsupported,
};

// A waiting flock is woken by this signal, whose handler does nothing: installed without
// SA_RESTART, the flock returns EINTR.
int wakeSignal()
{
    return SIGRTMIN + 3;
}

extern "C" void onWakeSignal(int) {}

void installWakeHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action = {};
        action.sa_handler = onWakeSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(wakeSignal(), &action, nullptr);
    });
}

// flock cannot wait with a deadline. Asking again and again with LOCK_NB would never get the lock
// from a writer that takes it again right after each release, as a waiter blocked in the kernel
// does; so the wait blocks, and a watchdog wakes it when the deadline has passed (again every few
// milliseconds, in case a wake-up comes just before the wait begins).
LockResult exclusiveLockUntil(int fd, std::chrono::steady_clock::time_point deadline)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return LockResult::Locked;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        return LockResult::Unsupported;
    }
    installWakeHandler();
    std::mutex guard;
    std::condition_variable changed;
    bool done = false;
    const pthread_t waiter = ::pthread_self();
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(guard);
        if (changed.wait_until(lock, deadline, [&] { return done; })) {
            return;
        }
        while (!done) {
            ::pthread_kill(waiter, wakeSignal());
            changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; });
        }
    });
    LockResult result = LockResult::TimedOut;
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) {
            result = LockResult::Locked;
            break;
        }
        if (errno != EINTR) {
            result = LockResult::Unsupported;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(guard);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    return result;
}

} // namespace

FolderFileMutex::FolderFileMutex(std::filesystem::path file) : m_folder(std::move(file).parent_path())
{
    if (m_folder.empty()) {
        m_folder = ".";
    }
}

FolderFileMutex::FolderFileMutex(std::filesystem::path file, std::filesystem::path lockFolder)
    : FolderFileMutex(std::move(file))
{
    m_lockFolder = std::move(lockFolder);
    m_lockFolderGiven = true;
}

FolderFileMutex::~FolderFileMutex()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::filesystem::path FolderFileMutex::userLockFolder()
{
    std::filesystem::path chosen;
    const UniqueFd folder(openLockFolder(chosen));
    return folder.valid() ? chosen : std::filesystem::path();
}

int FolderFileMutex::openLockFile() const
{
    struct stat folder = {};
    if (::stat(m_folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return -1;
    }
    std::filesystem::path chosen;
    const UniqueFd at(m_lockFolderGiven ? ::open(m_lockFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                        : openLockFolder(chosen));
    if (!at.valid()) {
        return -1;
    }
    // The folder's identity, not its name: every spelling of the path, through links or not,
    // meets the same lock.
    const std::string name =
        "vistrel-folder-" + std::to_string(folder.st_dev) + "-" + std::to_string(folder.st_ino) + ".lock";
    // O_NONBLOCK keeps a planted FIFO from hanging the open; anything but a regular file is refused.
    UniqueFd file(::openat(at.get(), name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    struct stat info = {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return file.take();
}

bool FolderFileMutex::tryLockFor(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    if (!m_threads.try_lock_until(deadline)) {
        return false;
    }
    UniqueFd file(openLockFile());
    if (!file.valid()) {
        return true;
    }
    switch (exclusiveLockUntil(file.get(), deadline)) {
    case LockResult::Locked:
        m_fd = file.take();
        return true;
    case LockResult::Unsupported:
        return true; // no flock here: unlocked, as documented
    case LockResult::TimedOut:
        break;
    }
    m_threads.unlock();
    return false;
}

void FolderFileMutex::lock()
{
    if (!tryLockFor(kFileLockPatience)) {
        m_threads.lock();
    }
}

void FolderFileMutex::unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_threads.unlock();
}

} // namespace vistrel
