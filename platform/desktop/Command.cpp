/*
 * Runs a program synchronously, with separate output channels and a time limit on starting and on
 * finishing, and fills a CommandResult with the stage at which it failed.
 */
#include "Command.h"

#include <QProcess>

namespace vistrel {

namespace {
// A desktop tool answers at once; one that hangs must not hang the program with it.
constexpr int kTimeoutMs = 10000;
} // namespace

CommandResult runCommand(const QString& program, const QStringList& arguments)
{
    CommandResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Opened read-only, so the child gets no input from this side.
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(kTimeoutMs)) {
        result.error = QStringLiteral("%1 could not be started (%2)").arg(program, process.errorString());
        return result;
    }
    result.started = true;
    if (!process.waitForFinished(kTimeoutMs)) {
        // Waiting after the kill reaps the process so that none is left running.
        process.kill();
        process.waitForFinished();
        result.error = QStringLiteral("%1 did not finish").arg(program);
        return result;
    }
    result.output = process.readAllStandardOutput();
    // started stays true but exitCode stays -1, so succeeded() is false.
    if (process.exitStatus() != QProcess::NormalExit) {
        result.error = QStringLiteral("%1 crashed").arg(program);
        return result;
    }
    result.exitCode = process.exitCode();
    if (result.exitCode != 0) {
        // Standard error is read only for a nonzero exit, to give the reason.
        const QString detail = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        result.error = QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(QLatin1Char(' ')), detail);
    }
    return result;
}

} // namespace vistrel
