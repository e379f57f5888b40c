#pragma once

#include <QByteArray>
#include <QString>

namespace vistrel {

// Folders that hold this user's lock files. A folder found by its name alone must be ours alone
// before a lock file goes into it: someone else could otherwise pre-create it, or plant a link,
// and hold or redirect our locks.

// Opens `path` as a folder owned by this user that nobody else may write; -1, with `problem` saying
// what is wrong, otherwise. The name is looked at first (lstat), so a folder that another user made
// is named as such even where we may not open it; the checks are then made again on the folder that
// was opened (no link followed), so it cannot be swapped between the check and the use.
int openOwnFolder(const QByteArray& path, QString& problem);

// The private folder "<tmpRoot>/vistrel-<uid>", made if missing and closed to others; -1, with
// `problem`, when it cannot be made or is not ours alone. Never another name instead: two programs
// of this user must meet in the same folder.
int openPrivateTmpFolder(const QString& tmpRoot, QString& problem);
QString privateTmpFolder(const QString& tmpRoot);

} // namespace vistrel
