#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vistrel {

// Turns SIGTERM, SIGHUP and SIGINT (the session ending, the terminal going away, Ctrl+C) into a
// call on the event loop, so the program ends the ordinary way: a settings write that is under way
// finishes first and the windows close. The program's end is announced (ProgramEnd.h) before
// `onSignal` runs, so that an open box or a wait gives way. One instance per process.
class TerminationSignals : public QObject
{
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vistrel
