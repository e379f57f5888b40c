/*
 * Turns the three termination signals into a call on the event loop. The C handler only writes the
 * signal number as one byte into a process-wide non-blocking pipe; a socket notifier on the read
 * end wakes the loop, which drains the pipe, announces the program's end and then calls
 * `onSignal`.
 */
#include "TerminationSignals.h"

#include "ProgramEnd.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vistrel {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler may only write to a pipe; the event loop reads it.
int g_pipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // A failed write, such as on a full pipe, is ignored: unread bytes already wake the notifier.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    // If another instance already holds the pipe, or pipe2 fails, `m_notifier` stays null and this
    // instance installs and restores nothing.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Draining every byte makes several quick signals give one call; the non-blocking read
        // returns -1 once the pipe is empty.
        while (::read(g_pipe[0], &byte, 1) == 1) {
        }
        // Open boxes and waits give way first, so the program can end.
        announceProgramEnd();
        if (m_onSignal) {
            m_onSignal();
        }
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by a signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier) {
        return;
    }
    struct sigaction action = {};
    // Default handling is restored before the pipe closes, so a later signal never writes to a
    // closed descriptor.
    action.sa_handler = SIG_DFL;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    // Reset so that a later instance can create the pipe again.
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace vistrel
