#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace vistrel {

// One run of a desktop's command-line tool, with an argument vector and never through a shell.
struct CommandResult
{
    bool started = false;
    int exitCode = -1;
    QByteArray output;
    QString error; // why the command failed, fit for a message

    bool succeeded() const { return started && exitCode == 0; }
};

// Runs the command and waits for it, at most kCommandDeadlineMs, and less when the calling thread's
// cancellation (CommandCancellation) is raised meanwhile: the command is then killed. Meant for a
// thread other than the window's.
CommandResult runCommand(const QString& program, const QStringList& arguments);

inline constexpr int kCommandDeadlineMs = 10000;

// While it lives, the commands that this thread runs are killed as soon as `cancelled` is true or
// `deadline` has passed, and later ones are not started: a later apply, or the program's end, need
// not wait for a tool that hangs, and a task of several commands has one deadline in all.
class CommandCancellation
{
public:
    explicit CommandCancellation(const std::atomic<bool>& cancelled, std::chrono::steady_clock::time_point deadline =
                                                                         std::chrono::steady_clock::time_point::max());
    ~CommandCancellation();
    CommandCancellation(const CommandCancellation&) = delete;
    CommandCancellation& operator=(const CommandCancellation&) = delete;

    // Whether this thread's work was called off, or its deadline has passed.
    static bool raised();
    // Whether it was called off (not only late).
    static bool calledOff();
    // Milliseconds left until this thread's deadline, at most `limit`.
    static int remainingMs(int limit);

private:
    const CommandCancellation* m_previous;
    const std::atomic<bool>& m_cancelled;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace vistrel
