#pragma once

#include "InstanceLock.h"

#include <QString>

namespace vistrel {

// The named lock as an exclusive flock on "<folder>/<name>.lock". The kernel drops the lock when the
// holding process ends in any way (SIGKILL included), so a file left behind means nothing: the file
// is never removed, which would let two processes lock two different files of the same name.
//
// The folder is `runtimeFolder` ($XDG_RUNTIME_DIR) when it is an absolute path we can use; otherwise
// "<userRuntimeRoot>/<uid>" (/run/user/<uid>, where that variable points in a normal session, so that a
// start without the variable meets one with it) when it exists; otherwise a private folder
// "vistrel-<uid>" under `tmpRoot`, created 0700. The last two are refused unless they are real folders
// owned by us that nobody else may write; the private folder is also closed to others' reading. Lock
// files are opened without following links.
//
// acquire() gives Failed, with failureReason(), when no folder can hold the lock file or the name
// cannot be a file name. A private folder that someone else made is never used, and no other name is
// tried instead: two starts could then meet at two different folders, and whoever made the folder
// could have two copies of this user's program run. The caller refuses to start: a lock that cannot
// be taken means the program cannot know that it runs only once.
class LinuxInstanceLock : public InstanceLock
{
public:
    LinuxInstanceLock(QString runtimeFolder, QString tmpRoot, QString userRuntimeRoot = QString());
    ~LinuxInstanceLock() override;
    LinuxInstanceLock(const LinuxInstanceLock&) = delete;
    LinuxInstanceLock& operator=(const LinuxInstanceLock&) = delete;

    State acquire(const QString& name) override;
    void release() override;
    QString failureReason() const override { return m_failure; }

private:
    int openLockFile(const QByteArray& fileName);

    QString m_runtimeFolder;
    QString m_tmpRoot;
    QString m_userRuntimeRoot;
    int m_fd = -1;
    QString m_failure;
};

} // namespace vistrel
