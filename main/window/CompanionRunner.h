#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>

class QAction;

namespace vistrel {

class ProcessLauncher;

// Starts a companion program from a menu item and waits for it while the window stays usable.
// The item is disabled while the companion runs, and the runner counts the companions that run:
// an item that is hidden is disabled whether its companion runs or not.
class CompanionRunner
{
public:
    explicit CompanionRunner(ProcessLauncher& launcher);

    // Disables `item`, starts `program`, waits for it to end (at once when it could not start),
    // runs `afterExit` and enables `item` again. Waits may nest: a second companion can be started
    // and waited for from inside this wait.
    void runTracked(QAction* item, const std::filesystem::path& program, const QStringList& arguments,
                    const std::function<void()>& afterExit = {});

    // Whether a companion started here still runs.
    bool anyRunning() const { return m_running > 0; }

private:
    ProcessLauncher& m_launcher;
    int m_running = 0;
};

} // namespace vistrel
