/*
 * Runs a desktop tool as a child process and waits for it in short steps, so that a per-thread
 * cancellation can stop it early. CommandCancellation objects form a stack on each thread: the
 * constructor makes itself the current one and the destructor restores the one it shadowed, so
 * they must end in reverse order of construction on the thread that made them. runCommand consults
 * the innermost one before starting, bounds its wait by that one's remaining time, and kills the
 * process when the wait ends without it finishing.
 */
#include "ExternalCommand.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

namespace vistrel {

namespace {

// A desktop tool answers at once; one that hangs must not hang the program with it.
thread_local const CommandCancellation* t_cancellation = nullptr;

// How often a wait looks at the cancellation.
constexpr int kPollMs = 20;

// Waits in short steps until `done` or the deadline, or until the work is called off.
template <typename Done> bool waitUntil(const QDeadlineTimer& deadline, Done done)
{
    // Each pass waits at most kPollMs, so a raised flag or a passed deadline is noticed within
    // about that long.
    while (!deadline.hasExpired() && !CommandCancellation::raised()) {
        // The step is clamped to at least 1 ms: a zero or negative argument must not reach
        // waitForFinished, where -1 means waiting without end.
        if (done(static_cast<int>(std::min<qint64>(kPollMs, std::max<qint64>(1, deadline.remainingTime()))))) {
            return true;
        }
    }
    // False means only that the deadline passed or the work was called off, not that the process
    // failed.
    return false;
}

} // namespace

// m_previous remembers the cancellation this one shadows, so nested scopes on one thread restore
// the outer one.
CommandCancellation::CommandCancellation(const std::atomic<bool>& cancelled,
                                         std::chrono::steady_clock::time_point deadline)
    : m_previous(t_cancellation), m_cancelled(cancelled), m_deadline(deadline)
{
    t_cancellation = this;
}

CommandCancellation::~CommandCancellation()
{
    t_cancellation = m_previous;
}

bool CommandCancellation::raised()
{
    // Without a cancellation on this thread nothing is raised; with the default deadline of
    // time_point::max() only the flag counts.
    return t_cancellation &&
           (t_cancellation->m_cancelled.load() || std::chrono::steady_clock::now() >= t_cancellation->m_deadline);
}

bool CommandCancellation::calledOff()
{
    // Ignores the deadline, so callers can tell called off from merely late in their messages.
    return t_cancellation && t_cancellation->m_cancelled.load();
}

int CommandCancellation::remainingMs(int limit)
{
    // A max() deadline means none: the limit alone applies.
    if (!t_cancellation || t_cancellation->m_deadline == std::chrono::steady_clock::time_point::max()) {
        return limit;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t_cancellation->m_deadline -
                                                                            std::chrono::steady_clock::now());
    // A passed deadline gives 0; with 3.5 s left and a limit of 10000 the result is 3500.
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, limit));
}

CommandResult runCommand(const QString& program, const QStringList& arguments)
{
    CommandResult result;
    // Checked before starting, so a called-off or late task starts no further commands.
    if (CommandCancellation::raised()) {
        result.error = CommandCancellation::calledOff()
                           ? QStringLiteral("%1 was not run: the work was called off").arg(program)
                           : QStringLiteral("%1 was not run: the desktop took too long to answer").arg(program);
        return result;
    }
    // With 4 s left on the task's deadline the command gets 4000 ms; without a deadline it gets
    // the full kCommandDeadlineMs.
    const int allowedMs = CommandCancellation::remainingMs(kCommandDeadlineMs);
    // Started before the process, so time spent starting also counts against the wait for it to
    // finish.
    const QDeadlineTimer deadline(allowedMs);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(allowedMs)) {
        result.error = QStringLiteral("%1 could not be started (%2)").arg(program, process.errorString());
        return result;
    }
    // Set only here, so succeeded() stays false for a command that never ran.
    result.started = true;
    if (!waitUntil(deadline, [&](int ms) { return process.waitForFinished(ms); })) {
        // Read before killing: when the flag and the deadline are both true, the message says
        // called off.
        const bool cancelled = CommandCancellation::calledOff();
        process.kill();
        // Waits for the killed process to end before it is reported and destroyed.
        process.waitForFinished();
        result.error =
            cancelled
                ? QStringLiteral("%1 was stopped: the work was called off").arg(program)
                : QStringLiteral("%1 did not answer within %2 seconds").arg(program).arg((allowedMs + 999) / 1000);
        return result;
    }
    result.output = process.readAllStandardOutput();
    // A crash leaves exitCode at -1, so succeeded() stays false.
    if (process.exitStatus() != QProcess::NormalExit) {
        result.error = QStringLiteral("%1 crashed").arg(program);
        return result;
    }
    result.exitCode = process.exitCode();
    if (result.exitCode != 0) {
        // Standard error is read only here, to explain a non-zero exit.
        const QString detail = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        result.error = QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(QLatin1Char(' ')), detail);
    }
    return result;
}

} // namespace vistrel
