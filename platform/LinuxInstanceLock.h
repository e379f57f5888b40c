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
// owned by us that nobody else may write. Lock files are opened without following links.
//
// acquire() gives Failed when no folder can hold the lock file or the name cannot be a file name.
// A caller that must run anyway (the main program) goes on as if it held the lock: one instance too
// many is better than a program that cannot start.
class LinuxInstanceLock : public InstanceLock
{
public:
    LinuxInstanceLock(QString runtimeFolder, QString tmpRoot, QString userRuntimeRoot = QString());
    ~LinuxInstanceLock() override;
    LinuxInstanceLock(const LinuxInstanceLock&) = delete;
    LinuxInstanceLock& operator=(const LinuxInstanceLock&) = delete;

    State acquire(const QString& name) override;
    void release() override;

private:
    int openLockFile(const QByteArray& fileName) const;

    QString m_runtimeFolder;
    QString m_tmpRoot;
    QString m_userRuntimeRoot;
    int m_fd = -1;
};

} // namespace vistrel
