#include "LinuxInstanceLock.h"

#include "UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {

namespace {

// Longest name that still leaves room for ".lock" within NAME_MAX.
constexpr qsizetype kMaxNameBytes = 200;

bool isUsableName(const QByteArray& name)
{
    return !name.isEmpty() && name.size() <= kMaxNameBytes && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\0');
}

int openRuntimeFolder(const QString& folder)
{
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')))
        return -1;
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A folder found by its name alone must be ours alone before we put a file in it: someone else could
// otherwise pre-create it, or plant a link, and hold or redirect our lock.
int openOwnFolder(const QByteArray& path)
{
    UniqueFd folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return -1;
    struct stat info = {};
    if (::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return -1;
    return folder.take();
}

int openUserRuntimeFolder(const QString& userRuntimeRoot)
{
    if (userRuntimeRoot.isEmpty())
        return -1;
    return openOwnFolder(QFile::encodeName(userRuntimeRoot + QLatin1Char('/') + QString::number(::geteuid())));
}

// The shared /tmp is writable by everyone: the folder is made if missing, and checked either way.
int openPrivateFolder(const QString& tmpRoot)
{
    if (tmpRoot.isEmpty())
        return -1;
    const QByteArray path = QFile::encodeName(tmpRoot + QStringLiteral("/vistrel-") + QString::number(::geteuid()));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    return openOwnFolder(path);
}

// O_NONBLOCK keeps a planted FIFO from hanging the open; anything but a regular file is refused.
int openLockFileIn(int folder, const QByteArray& fileName)
{
    if (folder < 0)
        return -1;
    UniqueFd file(
        ::openat(folder, fileName.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (file.get() < 0)
        return -1;
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return file.take();
}

} // namespace

LinuxInstanceLock::LinuxInstanceLock(QString runtimeFolder, QString tmpRoot, QString userRuntimeRoot)
    : m_runtimeFolder(std::move(runtimeFolder)), m_tmpRoot(std::move(tmpRoot)),
      m_userRuntimeRoot(std::move(userRuntimeRoot))
{}

LinuxInstanceLock::~LinuxInstanceLock()
{
    release();
}

int LinuxInstanceLock::openLockFile(const QByteArray& fileName) const
{
    {
        const UniqueFd runtime(openRuntimeFolder(m_runtimeFolder));
        const int fd = openLockFileIn(runtime.get(), fileName);
        if (fd >= 0)
            return fd;
    }
    {
        const UniqueFd userRuntime(openUserRuntimeFolder(m_userRuntimeRoot));
        const int fd = openLockFileIn(userRuntime.get(), fileName);
        if (fd >= 0)
            return fd;
    }
    const UniqueFd fallback(openPrivateFolder(m_tmpRoot));
    return openLockFileIn(fallback.get(), fileName);
}

InstanceLock::State LinuxInstanceLock::acquire(const QString& name)
{
    release();
    const QByteArray encoded = QFile::encodeName(name);
    if (!isUsableName(encoded))
        return State::Failed;
    UniqueFd file(openLockFile(encoded + ".lock"));
    if (file.get() < 0)
        return State::Failed;
    int result;
    do {
        result = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return errno == EWOULDBLOCK ? State::AlreadyExists : State::Failed;
    m_fd = file.take();
    return State::Acquired;
}

void LinuxInstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace vistrel
