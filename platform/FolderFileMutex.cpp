#include "FolderFileMutex.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vistrel {

FolderFileMutex::FolderFileMutex(std::filesystem::path file) : m_folder(std::move(file).parent_path())
{
    if (m_folder.empty())
        m_folder = ".";
}

FolderFileMutex::~FolderFileMutex()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderFileMutex::lock()
{
    m_threads.lock();
    m_fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int result;
    do {
        result = ::flock(m_fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(m_fd);
        m_fd = -1;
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
