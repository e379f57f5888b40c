#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <functional>

namespace vistrel::test {

// Checks `condition` until it holds or `ms` have passed, and once more at the deadline. In
// between it serves the event loop when the test has one (so that signals, process ends and
// timers of the program under test go on), and otherwise sleeps a little. The deadline only
// bounds a failure: a condition that holds returns at once, however loaded the machine.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return condition();
        }
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QThread::msleep(10);
    }
}

} // namespace vistrel::test
