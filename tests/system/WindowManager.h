#pragma once

#include <QProcess>
#include <QString>

namespace vistrel::test {

// Starts twm on `display` and waits until it has taken the root window's substructure redirect,
// the moment from which it sees every map request. Without that a window mapped early is shown
// by the server itself, whatever state it asks for. twm runs in the C locale: in any other it
// draws with font sets, and without the X font packages it finds none and ends at once.
// Returns an empty string when the manager is ready, otherwise why it is not.
QString startWindowManager(QProcess& manager, const QString& display, const QString& configFile,
                           int deadlineMs = 30000);

} // namespace vistrel::test
