#pragma once

#include "InstanceLock.h"
#include "OwnFolder.h"

#include <QString>

namespace vistrel {

// The named lock as an exclusive flock on "<folder>/<name>.lock". The kernel drops the lock when the
// holding process ends in any way (SIGKILL included), so a file left behind means nothing: the file
// is never removed, which would let two processes lock two different files of the same name.
//
// The folder is the first of LockFolderPlaces that is a real folder owned by us that nobody else
// may write: $XDG_RUNTIME_DIR, /run/user/<uid> (where that variable points in a normal session, so
// that a start without the variable meets one with it), a private folder "vistrel-<uid>" under the
// temporary folder (made 0700), and last the user's own cache folder. A folder that another user
// made, can write or links elsewhere is passed over without a word: no one else can hold this
// user's lock, or stop the program from starting. Lock files are opened without following links.
//
// acquire() gives Failed, with failureReason(), when no folder can hold the lock file or the name
// cannot be a file name. The caller refuses to start: a lock that cannot be taken means the program
// cannot know that it runs only once.
class LinuxInstanceLock : public InstanceLock
{
public:
    LinuxInstanceLock(QString runtimeFolder, QString tmpRoot, QString userRuntimeRoot = QString(),
                      QString ownFolder = QString());
    explicit LinuxInstanceLock(LockFolderPlaces places);
    ~LinuxInstanceLock() override;
    LinuxInstanceLock(const LinuxInstanceLock&) = delete;
    LinuxInstanceLock& operator=(const LinuxInstanceLock&) = delete;

    State acquire(const QString& name) override;
    void release() override;
    QString failureReason() const override { return m_failure; }
    // Looks for the lock file's flock among the kernel's locks (/proc/locks).
    bool isHeld(const QString& name) override;

private:
    int openLockFile(const QByteArray& fileName);

    LockFolderPlaces m_places;
    int m_fd = -1;
    QString m_failure;
};

} // namespace vistrel
