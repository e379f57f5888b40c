/*
 * Carries out a parsed command and returns its exit code. runCommand picks a handler by kind. Most
 * handlers call the running program through one ControlClient and turn the outcome into an exit
 * code, with the message on standard error. When the client reports NotRunning, apply, status,
 * follow and unfollow do the work here instead: apply runs or becomes the helper, status reads the
 * data folder, and follow scans the folder into the library and rewrites the followed list.
 * Monitor work has no such fallback. Start, and an offline apply without notify, replace this
 * process through execv.
 */
#include "CommandRunner.h"

#include "ControlClient.h"
#include "StatusReport.h"
#include "common/AppFolder.h"
#include "common/FollowedFolders.h"
#include "common/FollowedUpdate.h"
#include "platform/DataFolder.h"
#include "platform/FolderFileMutex.h"
#include "platform/FollowedLibraryFile.h"
#include "platform/LinuxSpecialFolders.h"
#include "platform/LinuxUserAccount.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace vistrel::cli {

namespace {

using Kind = Command::Kind;
using Status = ControlClient::Status;

// The helper in the application folder that sets the wallpaper when the main program does not run.
constexpr std::string_view kSetWallpaper = "SetWallpaper";

void tell(const QString& message)
{
    // Every message carries the "vistrel: " prefix; applyOffline strips the same 9 characters from
    // the helper's output.
    const QByteArray line = "vistrel: " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

void print(const QByteArray& bytes)
{
    // Raw bytes with no newline added, flushed at once.
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

int ended(const ControlClient::Outcome& outcome)
{
    // Only a failed outcome prints its message; a success stays silent.
    if (outcome.status != Status::Done) {
        tell(outcome.message);
    }
    return exitCodeOf(outcome.status);
}

// The file made absolute against the working folder, its "." parts dropped; ".." is kept, since
// it need not mean the folder above when a link leads there. The bytes are the file system's.
std::string absoluteFile(const std::string& file)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    std::filesystem::path clean("/");
    // Run from /home/u, "./pics/./a.jpg" becomes "/home/u/pics/a.jpg" and "a/../b" becomes
    // "/home/u/a/../b". A final slash shows up as an empty part, which is dropped here too.
    for (const std::filesystem::path& part : absolute.relative_path()) {
        if (part != "." && !part.empty()) {
            clean /= part;
        }
    }
    std::string text = clean.native();
    // A name given with a final slash names a folder; keep it so the program says so.
    if (file.size() > 1 && file.back() == '/' && text.back() != '/') {
        text += '/';
    }
    return text;
}

// Replaces this process with a program: its exit code and messages are the command's.
int execute(const std::filesystem::path& program, std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    // Arguments are taken by value so that the program can go in as argv[0] and the data()
    // pointers stay valid until execv.
    arguments.insert(arguments.begin(), program.native());
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // execv returns only on failure, with errno set, so reaching this line means the program could
    // not be started.
    tell(QStringLiteral("cannot run %1: %2")
             .arg(QFile::decodeName(program.c_str()), QString::fromLocal8Bit(std::strerror(errno))));
    return kFailed;
}

// Without the main program the helper sets the desktop. Asked to tell failures on the desktop,
// the command waits for it and keeps what it says, else the helper takes this process's place.
int applyOffline(const ControlClient& client, const Command& command, const std::string& file,
                 const std::filesystem::path& appFolder)
{
    const std::filesystem::path helper = appFile(appFolder, kSetWallpaper);
    // With no --position the helper still gets a second argument, the empty string.
    const std::string position = command.position.value_or(std::string());
    if (!command.notify) {
        return execute(helper, {file, position});
    }
    QProcess process;
    // The helper's standard output is passed straight through; its standard error is kept for the
    // notification.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start(QFile::decodeName(helper.c_str()),
                  {QFile::decodeName(QByteArray::fromStdString(file)), QString::fromStdString(position)});
    // Waits with no time limit, since the helper's exit code becomes the command's.
    process.waitForFinished(-1);
    const QByteArray said = process.readAllStandardError();
    // The helper's complaint still reaches standard error unchanged, as it would had it taken this
    // process's place.
    std::fwrite(said.constData(), 1, std::size_t(said.size()), stderr);
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == kDone) {
        return kDone;
    }
    QString reason = QString::fromLocal8Bit(said).trimmed();
    if (reason.startsWith(QLatin1String("vistrel: "))) {
        reason = reason.mid(9);
    }
    // No text on standard error, for example when the helper could not be started at all, falls
    // back to QProcess's own error description.
    if (reason.isEmpty()) {
        reason = process.errorString();
    }
    client.notify(QStringLiteral("The wallpaper was not set"), reason);
    // A helper that exits normally with a non-zero code passes that code on; a crash or a failed
    // start gives kFailed.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() != 0 ? process.exitCode() : kFailed;
}

// The outcome of an apply; a failure is also told on the desktop when asked.
int appliedOrTold(const ControlClient& client, const Command& command, const ControlClient::Outcome& outcome)
{
    // The notification is sent before ended prints the same message to standard error.
    if (outcome.status != Status::Done && command.notify) {
        client.notify(QStringLiteral("The wallpaper was not set"), outcome.message);
    }
    return ended(outcome);
}

// The monitors are known to the running program alone, which follows them as they come and go.
int notRunningForMonitors(const ControlClient& client, const Command& command)
{
    const QString reason = QStringLiteral(
        "Vistrel is not running; a picture for one monitor is set while it runs (start it with 'vistrel')");
    // The reason goes on the desktop too when asked, and always to standard error.
    if (command.notify) {
        client.notify(QStringLiteral("The wallpaper was not set"), reason);
    }
    tell(reason);
    return kFailed;
}

int listMonitors(const ControlClient& client)
{
    const ControlClient::Outcome outcome = client.properties();
    // NotRunning gets its own message; any other failure goes through ended.
    if (outcome.status == Status::NotRunning) {
        tell(QStringLiteral("Vistrel is not running; it knows the monitors while it runs (start it with 'vistrel')"));
        return kFailed;
    }
    if (outcome.status != Status::Done) {
        return ended(outcome);
    }
    // The first reply argument is read as the property map, then printed one monitor a line.
    print(monitorLines(statusFromProperties(outcome.arguments.value(0).toMap())).toUtf8());
    return kDone;
}

int statusOffline(bool json, const std::filesystem::path& appFolder)
{
    const LinuxSpecialFolders folders;
    const DataFolder data = locateDataFolder(appFolder, folders);
    // An empty folder means none was found; problem then says why.
    if (data.folder.empty()) {
        tell(data.problem);
        return kFailed;
    }
    const StatusReport status = statusFromDataFolder(data.folder, LinuxUserAccount().userName().toStdString());
    print(json ? statusJson(status) : statusText(status).toUtf8());
    return kDone;
}

int apply(const ControlClient& client, const Command& command, const std::filesystem::path& appFolder)
{
    // Made absolute here, so the name sent names the same file whatever the working folder of the
    // process that receives it.
    const std::string file = absoluteFile(command.file);
    QString position = command.position ? QString::fromStdString(*command.position) : QString();
    // An empty text counts as no position given.
    if (position.isEmpty()) {
        // The position in force, as the window's Apply keeps the one its list shows.
        const ControlClient::Outcome current = client.property(QStringLiteral("Position"));
        // If the program is found not running while asking for the position, no Apply is sent:
        // monitor work fails and the rest goes offline.
        if (current.status == Status::NotRunning) {
            return command.monitor ? notRunningForMonitors(client, command)
                                   : applyOffline(client, command, file, appFolder);
        }
        if (current.status != Status::Done) {
            return appliedOrTold(client, command, current);
        }
        position = current.arguments.value(0).toString();
        // An empty position from the running program is sent as "auto".
        if (position.isEmpty()) {
            position = QStringLiteral("auto");
        }
    }
    // The path goes as bytes, so names that are not valid UTF-8 reach the program unchanged.
    const QByteArray path(file.data(), qsizetype(file.size()));
    const ControlClient::Outcome applied =
        command.monitor ? client.call(QStringLiteral("ApplyToMonitor"),
                                      {path, position, QString::fromLocal8Bit(command.monitor->c_str())})
                        : client.call(QStringLiteral("Apply"), {path, position});
    // NotRunning is checked again here, because with a given position no query was made first, and
    // the program may also have ended between the two calls.
    if (applied.status == Status::NotRunning && command.monitor) {
        return notRunningForMonitors(client, command);
    }
    if (applied.status == Status::NotRunning) {
        return applyOffline(client, command, file, appFolder);
    }
    return appliedOrTold(client, command, applied);
}

int status(const ControlClient& client, bool json, const std::filesystem::path& appFolder)
{
    const ControlClient::Outcome outcome = client.properties();
    if (outcome.status == Status::NotRunning) {
        // With the program down, status is read from the data folder instead of failing.
        return statusOffline(json, appFolder);
    }
    if (outcome.status != Status::Done) {
        return ended(outcome);
    }
    const StatusReport report = statusFromProperties(outcome.arguments.value(0).toMap());
    print(json ? statusJson(report) : statusText(report).toUtf8());
    return kDone;
}

// Without the main program the command follows a folder itself, as the main program would: the
// folder's pictures come into the library, under the folder's lock, then the folder is followed.
int followOffline(const std::string& folder, bool follow, const std::filesystem::path& appFolder)
{
    const LinuxSpecialFolders folders;
    const DataFolder data = locateDataFolder(appFolder, folders);
    if (data.folder.empty()) {
        tell(data.problem);
        return kFailed;
    }
    const std::filesystem::path library = appFile(data.folder, appfiles::kLibrary);
    const std::filesystem::path followedFile = data.folder / std::string(kFollowedFileName);
    // The normalised name is the one checked, compared with the followed list and stored in it.
    const std::string normal = normalFollowedFolder(folder);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(folder));
    std::error_code error;
    // The error is ignored: a missing or unreadable folder gives a status that does not exist, and
    // that is reported below.
    const std::filesystem::file_status status = std::filesystem::status(normal, error);
    const std::vector<std::string> followed = readFollowedFile(followedFile);
    const bool isFollowed = std::find(followed.begin(), followed.end(), normal) != followed.end();
    // Unfollowing a folder that is not followed succeeds if the folder exists and fails if it does
    // not.
    if (!follow && !isFollowed) {
        if (normal.empty() || !std::filesystem::exists(status)) {
            tell(QStringLiteral("there is no folder \"%1\"").arg(shown));
            return kFailed;
        }
        // Nothing to change, so the followed file is left alone.
        return kDone;
    }
    if (follow) {
        if (normal.empty() || !std::filesystem::exists(status)) {
            tell(QStringLiteral("there is no folder \"%1\"").arg(shown));
            return kFailed;
        }
        if (!std::filesystem::is_directory(status)) {
            tell(QStringLiteral("\"%1\" is a file, not a folder").arg(shown));
            return kFailed;
        }
        // The folder's pictures are written into the library before the list is touched, so a
        // failed scan leaves the folder unfollowed.
        const FollowedWrite written = writeFollowedUpdate(library, {scanFollowedFolder(normal)});
        if (!written.problem.empty()) {
            tell(QString::fromStdString(written.problem));
            return kFailed;
        }
        // Already followed: the library was refreshed and the list already holds the folder.
        if (isFollowed) {
            return kDone;
        }
    }
    // The lock is taken on the library file's folder while the followed file is rewritten, and is
    // held only for the update.
    FolderFileMutex mutex(library);
    // Every copy of the folder is removed first, so follow keeps it once, at the end, and unfollow
    // removes it even if it appears more than once. Unfollowing a listed folder needs no check
    // that it still exists.
    const std::string problem = updateFollowedFile(followedFile, mutex, [&](std::vector<std::string>& list) {
        std::erase(list, normal);
        if (follow) {
            list.push_back(normal);
        }
    });
    if (!problem.empty()) {
        tell(QString::fromStdString(problem));
        return kFailed;
    }
    return kDone;
}

int followFolder(const ControlClient& client, const Command& command, const std::filesystem::path& appFolder)
{
    const bool follow = command.kind == Kind::Follow;
    const std::string folder = absoluteFile(command.file);
    // The folder is sent as bytes; when the program is not running, the same absolute name is
    // followed offline.
    const ControlClient::Outcome outcome = client.call(follow ? QStringLiteral("Follow") : QStringLiteral("Unfollow"),
                                                       {QByteArray(folder.data(), qsizetype(folder.size()))});
    if (outcome.status == Status::NotRunning) {
        return followOffline(folder, follow, appFolder);
    }
    return ended(outcome);
}

int autoChange(const ControlClient& client, const Command& command)
{
    bool random = false;
    if (command.random) {
        random = *command.random;
    } else {
        // With no --random or --in-order, the order in force is read. If the program is not
        // running, the command fails here, since auto has no offline path.
        const ControlClient::Outcome current = client.property(QStringLiteral("Random"));
        if (current.status != Status::Done) {
            return ended(current);
        }
        random = current.arguments.value(0).toBool();
    }
    // The minutes are sent as given, 0 included.
    return ended(client.call(QStringLiteral("SetAutoChange"), {command.on, uint(command.minutes), random}));
}

} // namespace

int exitCodeOf(ControlClient::Status status)
{
    // Every status other than Done maps to kFailed.
    return status == ControlClient::Status::Done ? kDone : kFailed;
}

const char* usageText()
{
    return "Usage: vistrel [COMMAND [ARGUMENTS]]\n"
           "Controls the running Vistrel, or starts it when no command is given.\n"
           "\n"
           "Commands:\n"
           "  next                     show the next wallpaper of the library\n"
           "  previous                 show the wallpaper shown before\n"
           "  apply FILE [--position tile|center|stretch|span|auto] [--monitor MONITOR] [--notify]\n"
           "                           make FILE the wallpaper (works without Vistrel running);\n"
           "                           --monitor puts it on that monitor alone (its connector, name\n"
           "                           or number), while Vistrel runs;\n"
           "                           --notify also tells a failure in a desktop notification\n"
           "  show                     bring the Vistrel window back\n"
           "  hide                     hide the window into the tray\n"
           "  auto on|off [--every MINUTES] [--random|--in-order]\n"
           "                           switch the automatic change\n"
           "  status [--json]          tell the wallpaper and the settings (works without Vistrel running)\n"
           "  monitors                 list the monitors and the picture each shows, one a line\n"
           "  follow FOLDER            add the folder's pictures to the library and keep them up to date\n"
           "                           as pictures come and go (works without Vistrel running)\n"
           "  unfollow FOLDER          stop following the folder; its pictures stay in the library\n"
           "  quit                     end Vistrel\n"
           "  --help                   show this text\n"
           "  --version                show the version\n"
           "\n"
           "Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong arguments.\n"
           "See vistrel(1) for more.\n";
}

int runCommand(const Command& command, const std::filesystem::path& appFolder)
{
    // One client serves every kind, including Help and Version, which never call it.
    const ControlClient client;
    switch (command.kind) {
    case Kind::Next:
        return ended(client.call(QStringLiteral("Next")));
    case Kind::Previous:
        return ended(client.call(QStringLiteral("Previous")));
    case Kind::Show:
        return ended(client.call(QStringLiteral("Show")));
    case Kind::Hide:
        return ended(client.call(QStringLiteral("Hide")));
    case Kind::Quit:
        return ended(client.call(QStringLiteral("Quit")));
    case Kind::Apply:
        return apply(client, command, appFolder);
    case Kind::Auto:
        return autoChange(client, command);
    case Kind::Status:
        return status(client, command.json, appFolder);
    case Kind::Monitors:
        return listMonitors(client);
    case Kind::Follow:
    case Kind::Unfollow:
        return followFolder(client, command, appFolder);
    case Kind::Start:
        // No command starts the warning program with "-w" in this process's place.
        return execute(appFile(appFolder, appfiles::kWarningProgram), {"-w"});
    case Kind::Help:
        print(usageText());
        return kDone;
    case Kind::Version:
        print("vistrel " VISTREL_VERSION "\n");
        return kDone;
    }
    // Reached only for a kind the switch does not list.
    return kFailed;
}

} // namespace vistrel::cli
