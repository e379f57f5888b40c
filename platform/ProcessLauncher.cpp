#include "ProcessLauncher.h"

#include "ProgramEnd.h"

#include <QEventLoop>
#include <QTimer>

namespace vistrel {

int waitForExit(ProcessLauncher& launcher, qint64 pid)
{
    if (pid == 0) {
        return -1;
    }
    if (launcher.isRunning(pid) && !programEndAnnounced()) {
        // A nested loop rather than a blocking wait: the windows keep painting and answering, and a
        // wait started from inside this one simply nests deeper and returns first.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!launcher.isRunning(pid)) {
                poll.stop();
                loop.quit();
            }
        });
        poll.start();
        // The program's end does not wait for the companion: it runs on by itself.
        const ProgramEndWatch watch([&] {
            poll.stop();
            loop.quit();
        });
        loop.exec();
    }
    return launcher.exitCode(pid);
}

} // namespace vistrel
