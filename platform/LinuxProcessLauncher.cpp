#include "LinuxProcessLauncher.h"

#include "common/UniqueFd.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vistrel {

namespace {

// The argument vector in the encoding of file names, with the char* array that exec wants.
class ArgumentVector
{
public:
    ArgumentVector(const std::filesystem::path& program, const QStringList& arguments)
    {
        m_storage.reserve(static_cast<std::size_t>(arguments.size()) + 1);
        m_storage.push_back(QByteArray::fromStdString(program.native()));
        for (const QString& argument : arguments) {
            m_storage.push_back(argument.toUtf8());
        }
        for (QByteArray& text : m_storage) {
            m_pointers.push_back(text.data());
        }
        m_pointers.push_back(nullptr);
    }
    char* const* get() const { return m_pointers.data(); }
    const char* program() const { return m_storage.front().constData(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_pointers;
};

// Signals that Qt or a test runner may have ignored or blocked; exec keeps an ignored disposition, so
// the child would inherit it.
constexpr int kResetSignals[] = {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD};

int exitCodeOf(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

bool containsNul(const QString& text)
{
    return text.contains(QChar(u'\0'));
}

bool isUsable(const std::filesystem::path& program, const QStringList& arguments)
{
    if (program.empty() || program.native().find('\0') != std::string::npos) {
        return false;
    }
    for (const QString& argument : arguments) {
        if (containsNul(argument)) {
            return false;
        }
    }
    return true;
}

} // namespace

qint64 LinuxProcessLauncher::start(const std::filesystem::path& program, const QStringList& arguments)
{
    if (!isUsable(program, arguments)) {
        return 0;
    }
    const ArgumentVector argv(program, arguments);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    for (const int number : kResetSignals) {
        sigaddset(&signalSet, number);
    }
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv.program(), nullptr, &attributes, argv.get(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0 || pid <= 0) {
        return 0;
    }
    m_children.insert(pid);
    m_exitCodes.erase(pid);
    return pid;
}

bool LinuxProcessLauncher::isRunning(qint64 pid)
{
    if (pid <= 0 || m_exitCodes.count(pid) != 0) {
        return false;
    }
    const auto id = static_cast<pid_t>(pid);
    if (m_children.count(pid) == 0) {
        return ::kill(id, 0) == 0 || errno == EPERM;
    }

    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(id, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    // Reaped elsewhere (a SIGCHLD handler that waits for everyone) leaves the code unknown.
    m_exitCodes[pid] = result == id ? exitCodeOf(status) : -1;
    m_children.erase(pid);
    return false;
}

int LinuxProcessLauncher::exitCode(qint64 pid)
{
    if (isRunning(pid)) {
        return -1;
    }
    const auto it = m_exitCodes.find(pid);
    return it == m_exitCodes.end() ? -1 : it->second;
}

bool LinuxProcessLauncher::startDetached(const std::filesystem::path& program, const QStringList& arguments)
{
    if (!isUsable(program, arguments)) {
        return false;
    }
    // Looked up before forking: between fork and exec only async-signal-safe calls are allowed.
    const QByteArray file = program.native().find('/') != std::string::npos
                                ? QByteArray::fromStdString(program.native())
                                : QFile::encodeName(QStandardPaths::findExecutable(QFile::decodeName(program.c_str())));
    if (file.isEmpty()) {
        return false;
    }
    const ArgumentVector argv(program, arguments);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);

    const pid_t middle = ::fork();
    if (middle < 0) {
        return false;
    }
    if (middle == 0) {
        // The middle child starts a new session and leaves at once, so the program becomes init's
        // child (or the session's subreaper's) and not ours.
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction defaultAction = {};
            defaultAction.sa_handler = SIG_DFL;
            for (const int number : kResetSignals) {
                ::sigaction(number, &defaultAction, nullptr);
            }
            ::execve(file.constData(), argv.get(), environ);
        }
        // Reached when exec or the second fork failed: tell the parent why through the pipe.
        const int error = errno;
        if (child > 0) {
            ::_exit(0);
        }
        [[maybe_unused]] const ssize_t written = ::write(writeEnd.get(), &error, sizeof error);
        ::_exit(127);
    }
    writeEnd.reset();

    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without data when exec succeeded (close-on-exec).
    int error = 0;
    ssize_t got;
    do {
        got = ::read(readEnd.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vistrel
