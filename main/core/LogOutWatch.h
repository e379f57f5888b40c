#pragma once

#include <QObject>

namespace vistrel {

// Whether the session is ending, so that the main window closes without the questions a user's
// close would ask. A log-out announces itself with the session manager's request to save data
// (commitDataRequest) and ends with the application being told to quit. Between the two the
// session manager may still call the log-out off (another program or the user cancels it), and Qt
// passes that on to nobody: the user acting on the program again is the sign that the session goes
// on, and the normal close comes back. A quit that follows puts the session's end back in force.
class LogOutWatch : public QObject
{
    Q_OBJECT

public:
    explicit LogOutWatch(QObject* parent = nullptr);

    bool ending() const { return m_state != State::Running; }
    // The program is told to end (a signal from the session, or a kill): nothing takes this back.
    void end() { m_state = State::Ending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class State
    {
        Running,
        Announced, // the session manager asked for the data to be saved; the log-out may be cancelled
        Ending
    };
    State m_state = State::Running;
};

} // namespace vistrel
