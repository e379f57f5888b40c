/*
 * Opens folders that belong to the effective user and that no one else may write, for lock files
 * and sockets. openOwnFolder does the checking. openInUserLockFolder tries the candidates of a
 * LockFolderPlaces in a fixed order, hands each opened folder descriptor to a caller's function,
 * and returns the first descriptor that function produces. Folder descriptors are owned by
 * UniqueFd and closed once tried; only the result of openIn survives.
 */
#include "OwnFolder.h"

#include "common/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {

int openOwnFolder(const QByteArray& path, QString& problem)
{
    const QString shown = QFile::decodeName(path);
    struct stat named = {};
    // lstat sees a symbolic link as a link rather than a folder, so a path that ends in a link is
    // refused.
    if (::lstat(path.constData(), &named) != 0 || !S_ISDIR(named.st_mode)) {
        problem = QStringLiteral("%1 is not a folder").arg(shown);
        return -1;
    }
    // The lambda returns true, with problem set, when the owner is someone else or group or others
    // may write. Read bits alone are accepted.
    const auto refused = [&](const struct stat& info) {
        if (info.st_uid != ::geteuid()) {
            problem = QStringLiteral("the folder %1 belongs to another user").arg(shown);
        } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            problem = QStringLiteral("the folder %1 can be written by other users").arg(shown);
        } else {
            return false;
        }
        return true;
    };
    if (refused(named)) {
        return -1;
    }
    // The path is checked a second time on the opened descriptor, because the entry could be
    // replaced between lstat and open; O_NOFOLLOW refuses a link planted in that gap.
    UniqueFd folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened = {};
    if (folder.get() < 0 || ::fstat(folder.get(), &opened) != 0 || !S_ISDIR(opened.st_mode)) {
        problem = QStringLiteral("the folder %1 cannot be opened").arg(shown);
        return -1;
    }
    if (refused(opened)) {
        return -1;
    }
    return folder.take();
}

QString privateTmpFolder(const QString& tmpRoot)
{
    // For example, "/tmp" and effective uid 1000 give "/tmp/vistrel-1000".
    return tmpRoot + QStringLiteral("/vistrel-") + QString::number(::geteuid());
}

// The shared /tmp is writable by everyone: the folder is made if missing, and checked either way.
int openPrivateTmpFolder(const QString& tmpRoot, QString& problem)
{
    if (tmpRoot.isEmpty()) {
        return -1;
    }
    const QByteArray path = QFile::encodeName(privateTmpFolder(tmpRoot));
    // EEXIST is expected when an earlier start made the folder; openOwnFolder then decides whether
    // it can be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        problem = QStringLiteral("the folder %1 cannot be made (%2)")
                      .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    UniqueFd folder(openOwnFolder(path, problem));
    // Ours, and nobody else may write it: others need not see into it either.
    if (folder.get() >= 0) {
        ::fchmod(folder.get(), 0700);
    }
    return folder.take();
}

bool isOwnSocketIn(const QString& folder, const QByteArray& name)
{
    QString ignored;
    const UniqueFd opened(openOwnFolder(QFile::encodeName(folder), ignored));
    struct stat info = {};
    // The entry itself is looked at without following a link, and only a socket owned by the
    // effective user counts.
    return opened.valid() && ::fstatat(opened.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid();
}

namespace {

// The user's own folder for locks, made (0700, as every folder of the user's cache should be) with
// the cache folder itself when missing, then checked like any other.
int openMadeOwnFolder(const QString& folder, QString& problem)
{
    // A relative or empty path would resolve against the working directory, so it is refused.
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/'))) {
        return -1;
    }
    const QByteArray path = QFile::encodeName(folder);
    const qsizetype slash = path.lastIndexOf('/');
    // Only one parent level is made, for example "/home/a/.cache" for "/home/a/.cache/vistrel".
    // Errors from mkdir are ignored, since an existing folder gives EEXIST and openOwnFolder
    // reports anything unusable.
    if (slash > 0) {
        ::mkdir(path.left(slash).constData(), 0700);
    }
    ::mkdir(path.constData(), 0700);
    return openOwnFolder(path, problem);
}

QString absoluteOrEmpty(const QByteArray& value)
{
    return value.startsWith('/') ? QFile::decodeName(value) : QString();
}

} // namespace

LockFolderPlaces LockFolderPlaces::ofThisProcess()
{
    LockFolderPlaces places;
    places.runtimeFolder = absoluteOrEmpty(qgetenv("XDG_RUNTIME_DIR"));
    places.userRuntimeRoot = QStringLiteral("/run/user");
    places.tmpRoot = absoluteOrEmpty(qgetenv("TMPDIR"));
    // An unset or relative TMPDIR falls back to /tmp.
    if (places.tmpRoot.isEmpty()) {
        places.tmpRoot = QStringLiteral("/tmp");
    }
    QString cache = absoluteOrEmpty(qgetenv("XDG_CACHE_HOME"));
    if (cache.isEmpty()) {
        const QString home = absoluteOrEmpty(qgetenv("HOME"));
        cache = home.isEmpty() ? QString() : home + QStringLiteral("/.cache");
    }
    // Without an absolute XDG_CACHE_HOME or HOME the last place stays empty, and openMadeOwnFolder
    // refuses it.
    places.ownFolder = cache.isEmpty() ? QString() : cache + QStringLiteral("/vistrel");
    return places;
}

int openInUserLockFolder(const LockFolderPlaces& places, const std::function<int(int folder)>& openIn, QString& chosen,
                         QString& problem)
{
    const auto tryFolder = [&](int folderFd, const QString& folder) {
        // tryFolder takes ownership of the folder descriptor and closes it once openIn returns, so
        // the caller only ever holds what openIn gave back.
        const UniqueFd opened(folderFd);
        if (!opened.valid()) {
            return -1;
        }
        const int fd = openIn(opened.get());
        if (fd >= 0) {
            // chosen changes only on success. problem is overwritten by each refused folder, so it
            // ends up with the latest reason.
            chosen = folder;
        }
        return fd;
    };
    if (!places.runtimeFolder.isEmpty()) {
        if (const int fd =
                tryFolder(openOwnFolder(QFile::encodeName(places.runtimeFolder), problem), places.runtimeFolder);
            fd >= 0) {
            return fd;
        }
    }
    if (!places.userRuntimeRoot.isEmpty()) {
        const QString folder = places.userRuntimeRoot + QLatin1Char('/') + QString::number(::geteuid());
        if (const int fd = tryFolder(openOwnFolder(QFile::encodeName(folder), problem), folder); fd >= 0) {
            return fd;
        }
    }
    if (const int fd = tryFolder(openPrivateTmpFolder(places.tmpRoot, problem), privateTmpFolder(places.tmpRoot));
        fd >= 0) {
        return fd;
    }
    return tryFolder(openMadeOwnFolder(places.ownFolder, problem), places.ownFolder);
}

int openUserLockFolder(const LockFolderPlaces& places, QString& chosen, QString& problem)
{
    // Duplicating gives the caller its own close-on-exec descriptor for the folder, which outlives
    // the one that tryFolder closes.
    return openInUserLockFolder(
        places, [](int folder) { return ::fcntl(folder, F_DUPFD_CLOEXEC, 0); }, chosen, problem);
}

} // namespace vistrel
