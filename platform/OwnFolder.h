#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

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

// Whether `name` in `folder` is a socket of this user in a folder of his alone (owned by him, and
// nobody else may write it), not a link: only then is whatever answers on it his own. Another user
// who shares the folder, or made it, could otherwise listen in his place.
bool isOwnSocketIn(const QString& folder, const QByteArray& name);

// Where this user's lock files may live, in the order they are tried. Each is taken only when it
// is a real folder owned by the user that nobody else may write, so that no other user can hold,
// plant or redirect a lock; one that is not is passed over without a word.
struct LockFolderPlaces
{
    QString runtimeFolder;   // $XDG_RUNTIME_DIR, when it is an absolute path
    QString userRuntimeRoot; // /run/user: its <uid> folder, where that variable points in a session
    QString tmpRoot;         // $TMPDIR or /tmp: its private "vistrel-<uid>", made when missing
    QString ownFolder;       // last: the user's cache folder for Vistrel, made when missing

    // The places of this process: its environment, /run/user, and $XDG_CACHE_HOME/vistrel (or
    // ~/.cache/vistrel).
    static LockFolderPlaces ofThisProcess();
};

// The first usable folder of `places`, opened; -1 when there is none, with `problem` telling why
// the last one tried was refused. `chosen` names the folder opened.
int openUserLockFolder(const LockFolderPlaces& places, QString& chosen, QString& problem);
// What `openIn` opens in the first usable folder of `places` where it can (it is given the folder
// opened, and returns a descriptor or -1): a lock file that cannot be had in one folder (something
// not a file in its place) is looked for in the next, where every start that meets the same
// folders looks for it too.
int openInUserLockFolder(const LockFolderPlaces& places, const std::function<int(int folder)>& openIn, QString& chosen,
                         QString& problem);

} // namespace vistrel
