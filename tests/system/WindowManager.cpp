#include "WindowManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>

namespace vistrel::test {

namespace {

// Asks the server whether any client selects SubstructureRedirect on the root window. Only a
// window manager does; looking at the union of all clients' masks takes nothing from it, where
// trying to select it ourselves could take it just as the manager tries.
bool rootIsRedirected(const QByteArray& display)
{
    Display* connection = XOpenDisplay(display.constData());
    if (!connection) {
        return false;
    }
    XWindowAttributes attributes{};
    const bool redirected = XGetWindowAttributes(connection, DefaultRootWindow(connection), &attributes) != 0 &&
                            (attributes.all_event_masks & SubstructureRedirectMask) != 0;
    XCloseDisplay(connection);
    return redirected;
}

} // namespace

QString startWindowManager(QProcess& manager, const QString& display, const QString& configFile, int deadlineMs)
{
    const QString twm = QStandardPaths::findExecutable(QStringLiteral("twm"));
    if (twm.isEmpty()) {
        return QStringLiteral("twm is not installed (scripts/install-deps.sh installs it)");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    manager.setProcessEnvironment(environment);
    manager.setStandardOutputFile(QProcess::nullDevice());
    manager.setProcessChannelMode(QProcess::SeparateChannels);
    manager.start(twm, {QStringLiteral("-display"), display, QStringLiteral("-f"), configFile});
    if (!manager.waitForStarted(deadlineMs)) {
        return QStringLiteral("twm did not start: ") + manager.errorString();
    }

    const QByteArray displayName = QFile::encodeName(display);
    QElapsedTimer clock;
    clock.start();
    while (!rootIsRedirected(displayName)) {
        if (manager.state() == QProcess::NotRunning) {
            return QStringLiteral("twm ended: ") + QString::fromLocal8Bit(manager.readAllStandardError());
        }
        if (clock.elapsed() > deadlineMs) {
            return QStringLiteral("twm did not take the root window within %1 ms").arg(deadlineMs);
        }
        manager.waitForFinished(50);
    }
    return {};
}

} // namespace vistrel::test
