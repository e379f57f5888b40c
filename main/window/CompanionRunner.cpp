/*
 * Disables a menu item, starts its companion through the launcher and waits for it to end,
 * counting it as running meanwhile. It then runs the caller's callback and enables the item again.
 */
#include "CompanionRunner.h"

#include "platform/ProcessLauncher.h"

#include <QAction>
#include <QPointer>

namespace vistrel {

CompanionRunner::CompanionRunner(ProcessLauncher& launcher) : m_launcher(launcher) {}

void CompanionRunner::runTracked(QAction* item, const std::filesystem::path& program, const QStringList& arguments,
                                 const std::function<void()>& afterExit)
{
    // The window may go away while the wait runs its nested event loop.
    QPointer<QAction> guardedItem(item);
    if (guardedItem) {
        guardedItem->setEnabled(false);
    }
    const qint64 pid = m_launcher.start(program, arguments);
    // Counted only across the wait, so nested waits add up.
    ++m_running;
    waitForExit(m_launcher, pid);
    --m_running;
    if (afterExit) {
        afterExit();
    }
    if (guardedItem) {
        guardedItem->setEnabled(true);
    }
}

} // namespace vistrel
