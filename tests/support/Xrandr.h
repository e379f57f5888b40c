#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

namespace vistrel::test {

// Runs xrandr with `arguments` on `display` (empty: the one DISPLAY names); true when it succeeded.
// Its complaints go to the test's standard error.
inline bool xrandr(const QStringList& arguments, const QString& display = {})
{
    QProcess process;
    if (!display.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(environment);
    }
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The arguments that set the RandR monitor `name` at `place` ("W/MWxH/MH+X+Y", with an arbitrary
// physical size), over `output` ("none" for a monitor of no output).
inline QStringList setMonitor(const QString& name, QRect place, const QString& output = QStringLiteral("none"))
{
    return {QStringLiteral("--setmonitor"), name,
            QStringLiteral("%1/%2x%3/%4+%5+%6")
                .arg(place.width())
                .arg(place.width() / 4)
                .arg(place.height())
                .arg(place.height() / 4)
                .arg(place.x())
                .arg(place.y()),
            output};
}

} // namespace vistrel::test
