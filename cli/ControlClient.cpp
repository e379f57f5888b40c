#include "ControlClient.h"

#include "common/ControlInterface.h"
#include "common/Product.h"
#include "platform/OwnFolder.h"
#include "platform/StringConversion.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QStringList>
#include <QVariantMap>

namespace vistrel::cli {

namespace {

const QString kService = fromStd(controlinterface::kService);
const QString kPath = fromStd(controlinterface::kPath);
const QString kInterface = fromStd(controlinterface::kInterface);
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Next, Previous and Apply answer once the desktop shows the picture; the program gives the
// desktop's tools 20 seconds in all.
constexpr int kReplyTimeout = 30000;

// Whether there is a session bus to try. Without DBUS_SESSION_BUS_ADDRESS, libdbus would start a
// bus of its own for the X display (dbus-launch --autolaunch), which could never hold a running
// Vistrel: only the standard per-user socket is tried then, and only when it and its folder are
// the user's alone. A bus that another user runs there would get the paths given to `apply`, and
// could answer in Vistrel's name.
bool sessionBusReachable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.startsWith(QLatin1Char('/')) || !isOwnSocketIn(runtime, "bus")) {
        return false;
    }
    const QString socket = runtime + QStringLiteral("/bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));
    return true;
}

} // namespace

ControlClient::ControlClient()
{
    // An error reply is also told by a queued signal inside Qt D-Bus, whose argument types must be
    // known by then; otherwise Qt warns on every "not running".
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
    // The followed folders come as an array of paths of bytes ("aay").
    qDBusRegisterMetaType<QByteArrayList>();
    m_connected = sessionBusReachable() && QDBusConnection::sessionBus().isConnected();
}

ControlClient::Outcome ControlClient::outcomeOfError(const QString& name, const QString& message, const QString& method)
{
    const auto is = [&name](const char* known) { return name == QLatin1String(known); };
    if (is("org.freedesktop.DBus.Error.ServiceUnknown") || is("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        is("org.freedesktop.DBus.Error.NoServer") || is("org.freedesktop.DBus.Error.Disconnected")) {
        return {Status::NotRunning, QStringLiteral("Vistrel is not running."), {}};
    }
    if (name.startsWith(fromStd(controlinterface::kErrorPrefix))) {
        return {Status::Failed, message, {}};
    }
    if (is("org.freedesktop.DBus.Error.NoReply") || is("org.freedesktop.DBus.Error.Timeout") ||
        is("org.freedesktop.DBus.Error.TimedOut")) {
        return {Status::Failed, QStringLiteral("Vistrel did not answer in time."), {}};
    }
    if (is("org.freedesktop.DBus.Error.UnknownMethod") || is("org.freedesktop.DBus.Error.UnknownInterface")) {
        return {Status::Failed,
                QStringLiteral("The running Vistrel does not know \"%1\": it is an older version. Quit it and "
                               "start it again.")
                    .arg(method),
                {}};
    }
    return {Status::Failed, message.isEmpty() ? name : message, {}};
}

ControlClient::Outcome ControlClient::send(const QDBusMessage& message, const QString& method) const
{
    if (!m_connected) {
        return {Status::NotRunning, QStringLiteral("Vistrel is not running."), {}};
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage reply = bus.call(message, QDBus::Block, kReplyTimeout);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        Outcome outcome = outcomeOfError(reply.errorName(), reply.errorMessage(), method);
        // No answer, and nobody holds the name any more: the program ended (a crash, a kill)
        // while it was asked, which waiting longer would not have changed.
        const bool unanswered = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout");
        if (unanswered && bus.interface() && !bus.interface()->isServiceRegistered(kService).value()) {
            outcome.message = QStringLiteral("Vistrel ended before it answered.");
        }
        return outcome;
    }
    return {Status::Done, {}, reply.arguments()};
}

void ControlClient::notify(const QString& summary, const QString& text) const
{
    if (!m_connected) {
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    message << QStringLiteral("Vistrel") << uint(0) << fromStd(product::kAppId) << summary << text << QStringList()
            << QVariantMap() << -1;
    // No service, or one that does not answer in time: the message on standard error stays.
    QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

ControlClient::Outcome ControlClient::call(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    // No program is started for the name: Vistrel runs only when the user starts it.
    message.setAutoStartService(false);
    return send(message, method);
}

ControlClient::Outcome ControlClient::property(const QString& name) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    message << kInterface << name;
    message.setAutoStartService(false);
    Outcome outcome = send(message, QStringLiteral("Get"));
    if (outcome.status == Status::Done && !outcome.arguments.isEmpty()) {
        outcome.arguments = {outcome.arguments.front().value<QDBusVariant>().variant()};
    }
    return outcome;
}

ControlClient::Outcome ControlClient::properties() const
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("GetAll"));
    message << kInterface;
    message.setAutoStartService(false);
    Outcome outcome = send(message, QStringLiteral("GetAll"));
    if (outcome.status == Status::Done && !outcome.arguments.isEmpty()) {
        QVariantMap map;
        outcome.arguments.front().value<QDBusArgument>() >> map;
        outcome.arguments = {map};
    }
    return outcome;
}

} // namespace vistrel::cli
