#include "FileReader.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

// The standard library can neither open a file without waiting nor tell a FIFO from a file
// before it opens one: these few calls are POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {

namespace {

std::string errorText(int error)
{
    return std::generic_category().message(error);
}

FileStamp stampOf(const struct stat& info)
{
    FileStamp stamp;
    stamp.device = static_cast<std::uintmax_t>(info.st_dev);
    stamp.inode = static_cast<std::uintmax_t>(info.st_ino);
    stamp.size = static_cast<std::uintmax_t>(info.st_size);
    stamp.modifiedSeconds = info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
    stamp.changedSeconds = info.st_ctim.tv_sec;
    stamp.changedNanoseconds = info.st_ctim.tv_nsec;
    return stamp;
}

} // namespace

std::optional<FileStamp> fileStampOf(const std::filesystem::path& file)
{
    struct stat info = {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return stampOf(info);
}

RegularFileReader::RegularFileReader(const std::filesystem::path& file, std::uintmax_t limit)
{
    // With O_NONBLOCK the open of a FIFO returns at once instead of waiting for a writer.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info = {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > limit) {
        return;
    }
    m_fd = std::move(fd);
    m_limit = limit;
    m_stamp = stampOf(info);
}

std::size_t RegularFileReader::read(char* into, std::size_t count)
{
    if (!m_fd.valid()) {
        m_failed = true;
        return 0;
    }
    for (;;) {
        const ssize_t got = ::read(m_fd.get(), into, count);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            m_failed = true;
            return 0;
        }
    }
}

std::optional<std::string> RegularFileReader::readAll()
{
    if (!ok()) {
        return std::nullopt;
    }
    // The size is only a first guess for the buffer: the file may grow or shrink while it is read.
    std::string content;
    try {
        std::size_t used = 0;
        std::size_t chunk = size() + 1;
        for (;;) {
            chunk = std::max<std::size_t>(chunk, 64 * 1024);
            content.resize(used + chunk);
            std::size_t got = 0;
            while (got < chunk) {
                const std::size_t piece = read(content.data() + used + got, chunk - got);
                if (piece == 0) {
                    break;
                }
                got += piece;
            }
            used += got;
            if (m_failed || used > m_limit) {
                return std::nullopt;
            }
            if (got < chunk) {
                break;
            }
            chunk = used; // doubles the buffer while the file goes on
        }
        content.resize(used);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return content;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::uintmax_t limit)
{
    return RegularFileReader(file, limit).readAll();
}

std::string unreadableReason(const std::filesystem::path& file, std::uintmax_t limit)
{
    // Built by appending: GCC 12 at -O3 takes `"literal" + std::string&&` for an overlapping copy
    // and warns (-Wrestrict), though there is none.
    std::string name(1, '"');
    name += file.string();
    name += '"';
    struct stat info = {};
    if (::stat(file.c_str(), &info) != 0) {
        return "Cannot read " + name + ": " + errorText(errno) + ".";
    }
    if (!S_ISREG(info.st_mode)) {
        return "Cannot read " + name + ": it is not a regular file.";
    }
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        const auto megabytes = [](std::uintmax_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20); };
        return "Cannot read " + name + ": the file holds " + megabytes(static_cast<std::uintmax_t>(info.st_size)) +
               " MB, more than the " + megabytes(limit) + " MB such a file may hold.";
    }
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        return "Cannot read " + name + ": " + errorText(errno) + ".";
    }
    return "Cannot read " + name + ": it changed or failed while it was read.";
}

} // namespace vistrel
