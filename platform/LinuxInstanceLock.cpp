#include "LinuxInstanceLock.h"

#include "OwnFolder.h"
#include "common/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <cstring>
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
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/'))) {
        return -1;
    }
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int openUserRuntimeFolder(const QString& userRuntimeRoot)
{
    if (userRuntimeRoot.isEmpty()) {
        return -1;
    }
    QString ignored;
    return openOwnFolder(QFile::encodeName(userRuntimeRoot + QLatin1Char('/') + QString::number(::geteuid())), ignored);
}

// O_NONBLOCK keeps a planted FIFO from hanging the open; anything but a regular file is refused.
int openLockFileIn(int folder, const QByteArray& fileName)
{
    if (folder < 0) {
        return -1;
    }
    UniqueFd file(
        ::openat(folder, fileName.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (file.get() < 0) {
        return -1;
    }
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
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

int LinuxInstanceLock::openLockFile(const QByteArray& fileName)
{
    {
        const UniqueFd runtime(openRuntimeFolder(m_runtimeFolder));
        const int fd = openLockFileIn(runtime.get(), fileName);
        if (fd >= 0) {
            return fd;
        }
    }
    {
        const UniqueFd userRuntime(openUserRuntimeFolder(m_userRuntimeRoot));
        const int fd = openLockFileIn(userRuntime.get(), fileName);
        if (fd >= 0) {
            return fd;
        }
    }
    QString problem;
    const UniqueFd fallback(openPrivateTmpFolder(m_tmpRoot, problem));
    const int fd = openLockFileIn(fallback.get(), fileName);
    if (fd < 0) {
        m_failure = problem.isEmpty()
                        ? QStringLiteral("no folder can hold the lock file %1").arg(QFile::decodeName(fileName))
                        : problem;
    }
    return fd;
}

InstanceLock::State LinuxInstanceLock::acquire(const QString& name)
{
    release();
    m_failure.clear();
    const QByteArray encoded = QFile::encodeName(name);
    if (!isUsableName(encoded)) {
        m_failure = QStringLiteral("\"%1\" cannot be the name of a lock").arg(name);
        return State::Failed;
    }
    UniqueFd file(openLockFile(encoded + ".lock"));
    if (file.get() < 0) {
        return State::Failed;
    }
    int result;
    do {
        result = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) {
            return State::AlreadyExists;
        }
        m_failure =
            QStringLiteral("the lock file cannot be locked (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return State::Failed;
    }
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
