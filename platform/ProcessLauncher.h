#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>

namespace vistrel {

// Starts programs with an argument vector (never through a shell) and tells whether they still run.
// A program is named by its path's bytes, which need not be UTF-8, or by a bare name looked up on PATH.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // Starts `program` and returns its process id, or 0 when it could not be started.
    virtual qint64 start(const std::filesystem::path& program, const QStringList& arguments) = 0;
    // True while the process started by start() has not ended.
    virtual bool isRunning(qint64 pid) = 0;
    // The exit code of an ended process, or -1 when unknown.
    virtual int exitCode(qint64 pid) = 0;
    // Starts `program` without keeping track of it; it keeps running after this process ends.
    virtual bool startDetached(const std::filesystem::path& program, const QStringList& arguments) = 0;
};

// Waits for a started process by polling it every 100 ms inside a nested event loop, so the
// windows stay usable and a second wait can run inside the first. Returns its exit code
// (a pid of 0 returns at once). Once the program's end is announced (ProgramEnd.h) it waits no
// longer, and gives what is known then.
int waitForExit(ProcessLauncher& launcher, qint64 pid);

} // namespace vistrel
