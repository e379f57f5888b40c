#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

CommandResult runCommand(const QString& program, const QStringList& arguments);

} // namespace vistrel
