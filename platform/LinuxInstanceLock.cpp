/*
 * A per-user, single-instance lock held as an exclusive flock on a file in the first usable lock
 * folder. acquire() checks the name, opens or creates "<name>.lock" through openInUserLockFolder,
 * and keeps the locked descriptor in m_fd until release() or the destructor closes it. isHeld()
 * opens the same file and looks for any flock on its device and inode in /proc/locks. The reason
 * for a failure is kept in m_failure for failureReason().
 */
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
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vistrel {

namespace {

// Longest name that still leaves room for ".lock" within NAME_MAX.
constexpr qsizetype kMaxNameBytes = 200;

// The name must stay a single entry inside the chosen folder: with "." or "..", a slash or a NUL,
// openat would reach another place or cut the name short.
bool isUsableName(const QByteArray& name)
{
    return !name.isEmpty() && name.size() <= kMaxNameBytes && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\0');
}

// O_NONBLOCK keeps a planted FIFO from hanging the open; anything but a regular file is refused.
int openLockFileIn(int folder, const QByteArray& fileName)
{
    if (folder < 0) {
        return -1;
    }
    // Read-only access is enough for flock. O_CREAT makes the file on first use, and isHeld can
    // create it too.
    UniqueFd file(
        ::openat(folder, fileName.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (file.get() < 0) {
        return -1;
    }
    struct stat info = {};
    // UniqueFd closes the descriptor on every early return; only take() hands it on.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return file.take();
}

} // namespace

LinuxInstanceLock::LinuxInstanceLock(QString runtimeFolder, QString tmpRoot, QString userRuntimeRoot, QString ownFolder)
    : m_places{std::move(runtimeFolder), std::move(userRuntimeRoot), std::move(tmpRoot), std::move(ownFolder)}
{}

LinuxInstanceLock::LinuxInstanceLock(LockFolderPlaces places) : m_places(std::move(places)) {}

LinuxInstanceLock::~LinuxInstanceLock()
{
    // Closing the descriptor drops the flock, so the lock ends with the object.
    release();
}

int LinuxInstanceLock::openLockFile(const QByteArray& fileName)
{
    QString chosen;
    QString problem;
    const int fd = openInUserLockFolder(
        m_places, [&fileName](int folder) { return openLockFileIn(folder, fileName); }, chosen, problem);
    if (fd < 0) {
        // problem holds the reason that the latest refused folder gave; when no folder gave one, a
        // generic message naming the file stands in.
        m_failure = problem.isEmpty()
                        ? QStringLiteral("no folder can hold the lock file %1").arg(QFile::decodeName(fileName))
                        : problem;
    }
    return fd;
}

InstanceLock::State LinuxInstanceLock::acquire(const QString& name)
{
    // flock locks belong to an open file description, so a second open and flock of the same file
    // would see the first one and report AlreadyExists. Dropping the previous lock first avoids
    // that.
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
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; a signal
        // interrupting the call only retries.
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

bool LinuxInstanceLock::isHeld(const QString& name)
{
    const QByteArray encoded = QFile::encodeName(name);
    if (!isUsableName(encoded)) {
        return false;
    }
    const UniqueFd file(openLockFile(encoded + ".lock"));
    struct stat info = {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        return false;
    }
    // Each line: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", the device's major and minor
    // numbers in hexadecimal, then the inode.
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    // For example, major 8, minor 1 and inode 5678 give "08:01:5678"; a major of 259 gives "103",
    // with no padding beyond two digits.
    const QByteArray place = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':' +
                             QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') + ':' +
                             QByteArray::number(quint64(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A lock that waits for another ("1: -> FLOCK ...") is not held.
        if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(5) == place) {
            return true;
        }
    }
    return false;
}

void LinuxInstanceLock::release()
{
    // m_fd is -1 when nothing is held, so repeated calls are harmless.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace vistrel
