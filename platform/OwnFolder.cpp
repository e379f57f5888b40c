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
    if (::lstat(path.constData(), &named) != 0 || !S_ISDIR(named.st_mode)) {
        problem = QStringLiteral("%1 is not a folder").arg(shown);
        return -1;
    }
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
    return tmpRoot + QStringLiteral("/vistrel-") + QString::number(::geteuid());
}

// The shared /tmp is writable by everyone: the folder is made if missing, and checked either way.
int openPrivateTmpFolder(const QString& tmpRoot, QString& problem)
{
    if (tmpRoot.isEmpty()) {
        return -1;
    }
    const QByteArray path = QFile::encodeName(privateTmpFolder(tmpRoot));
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

} // namespace vistrel
