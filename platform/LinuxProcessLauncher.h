#pragma once

#include "ProcessLauncher.h"

#include <map>
#include <set>

namespace vistrel {

// Starts programs with posix_spawn. A program name without a slash is looked up on PATH; arguments go
// to the program as given, one element each, never through a shell.
//
// Only the children started here are reaped (and only when asked about), so processes that other
// parts of the program started, with QProcess for example, keep their exit status for their owner.
class LinuxProcessLauncher : public ProcessLauncher
{
public:
    qint64 start(const std::filesystem::path& program, const QStringList& arguments) override;
    // For a process not started here, true while a process of that id exists.
    bool isRunning(qint64 pid) override;
    // The exit status of a child that ended; 128 + the signal's number when a signal ended it
    // (as shells report it); -1 while it runs or when it was not started here.
    int exitCode(qint64 pid) override;
    // The program runs in a session of its own as a grandchild that is not ours: it outlives this
    // process and never waits as a zombie for us to reap it.
    bool startDetached(const std::filesystem::path& program, const QStringList& arguments) override;

private:
    std::set<qint64> m_children;
    std::map<qint64, int> m_exitCodes;
};

} // namespace vistrel
