#include "ControlAdaptor.h"

#include "ControlBus.h"
#include "main/core/SettingsSaver.h"
#include "main/core/WallListModel.h"
#include "main/core/WallpaperSession.h"

#include <QDBusConnection>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace vistrel {

// Qt takes the interface's name as a literal; it is the one the command calls.
static_assert(std::string_view("org.example.vistrel1") == controlinterface::kInterface);

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

ControlError controlError(ControlResult result, const QString& subject)
{
    const QString prefix = fromStd(controlinterface::kErrorPrefix);
    const auto error = [&](const char* name) {
        return ControlError{prefix + QLatin1String(name), resultText(result, subject)};
    };
    switch (result) {
    case ControlResult::Done:
        break;
    case ControlResult::NotFound:
        return error("NotFound");
    case ControlResult::NotAPicture:
        return error("NotAPicture");
    case ControlResult::BadPosition:
        return error("BadPosition");
    case ControlResult::EmptyLibrary:
        return error("EmptyLibrary");
    case ControlResult::NotSet:
        return error("NotSet");
    case ControlResult::NoHistory:
        return error("NoHistory");
    }
    return {};
}

QByteArray pathFromBus(QByteArray bytes)
{
    if (bytes.endsWith('\0')) {
        bytes.chop(1);
    }
    return bytes;
}

ControlAdaptor::ControlAdaptor(ControlBus* bus) : QDBusAbstractAdaptor(bus), m_bus(bus) {}

void ControlAdaptor::follow(WallpaperSession& session)
{
    connect(&session, &WallpaperSession::wallpaperChanged, this, &ControlAdaptor::WallpaperChanged);
    for (auto signal :
         {&WallpaperSession::libraryChanged, &WallpaperSession::orderChanged, &WallpaperSession::visibilityChanged}) {
        connect(&session, signal, this, &ControlAdaptor::stateMayHaveChanged);
    }
    connect(&session, &WallpaperSession::wallpaperChanged, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&session, &WallpaperSession::positionApplied, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&session, &WallpaperSession::autoChangeSwitched, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&session, &WallpaperSession::intervalChanged, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&session, &WallpaperSession::windowVisibleChanged, this, &ControlAdaptor::stateMayHaveChanged);
    m_told = properties();
}

void ControlAdaptor::stateMayHaveChanged()
{
    // Several changes of one action are told together, once the action has ended.
    if (m_comparing) {
        return;
    }
    m_comparing = true;
    QTimer::singleShot(0, this, &ControlAdaptor::tellChanges);
}

void ControlAdaptor::tellChanges()
{
    m_comparing = false;
    const QVariantMap now = properties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (m_told.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    m_told = now;
    if (changed.isEmpty()) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(ControlBus::kPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    signal << ControlBus::kInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

QVariantMap ControlAdaptor::properties() const
{
    return {{QStringLiteral("CurrentWallpaper"), currentWallpaper()},
            {QStringLiteral("Position"), position()},
            {QStringLiteral("AutoChange"), autoChange()},
            {QStringLiteral("Interval"), interval()},
            {QStringLiteral("Random"), random()},
            {QStringLiteral("Visibility"), visibility()},
            {QStringLiteral("Opacity"), visibility()},
            {QStringLiteral("WindowVisible"), windowVisible()},
            {QStringLiteral("LibraryCount"), libraryCount()}};
}

QByteArray ControlAdaptor::currentWallpaper() const
{
    return m_bus->session() ? m_bus->session()->currentPath() : QByteArray();
}

QString ControlAdaptor::position() const
{
    return m_bus->session() ? m_bus->session()->position().toLower() : QString();
}

bool ControlAdaptor::autoChange() const
{
    return m_bus->session() && m_bus->session()->autoChangeRunning();
}

uint ControlAdaptor::interval() const
{
    return m_bus->session() ? m_bus->session()->intervalMinutes() : 0;
}

bool ControlAdaptor::random() const
{
    return m_bus->session() && m_bus->session()->order() == ChangeOrder::Random;
}

uint ControlAdaptor::visibility() const
{
    return m_bus->session() ? m_bus->session()->visibilityPercent() : 0;
}

bool ControlAdaptor::windowVisible() const
{
    return m_bus->session() && m_bus->session()->windowVisible();
}

uint ControlAdaptor::libraryCount() const
{
    return m_bus->session() ? uint(m_bus->session()->library().count()) : 0;
}

void ControlAdaptor::Show()
{
    if (m_bus->actions().show) {
        m_bus->actions().show();
    }
}

WallpaperSession* ControlAdaptor::sessionFor(const QDBusMessage& message) const
{
    WallpaperSession* session = m_bus->session();
    if (!session) {
        QDBusConnection::sessionBus().send(message.createErrorReply(
            QDBusError::Failed, QStringLiteral("Vistrel is still starting; try again in a moment.")));
    }
    return session;
}

void ControlAdaptor::reply(const QDBusMessage& message, ControlResult result, const QString& subject) const
{
    if (result == ControlResult::Done) {
        QDBusConnection::sessionBus().send(message.createReply());
        return;
    }
    const ControlError error = controlError(result, subject);
    QDBusConnection::sessionBus().send(message.createErrorReply(error.name, error.message));
}

void ControlAdaptor::Hide(const QDBusMessage& message)
{
    message.setDelayedReply(true);
    if (WallpaperSession* session = sessionFor(message)) {
        session->requestHide();
        reply(message, ControlResult::Done, {});
    }
}

ControlAnswer ControlAdaptor::answerTo(const QDBusMessage& message) const
{
    return [adaptor = QPointer<const ControlAdaptor>(this), message](ControlResult result, const QString& reason) {
        if (adaptor) {
            adaptor->reply(message, result, reason);
        }
    };
}

void ControlAdaptor::Next(const QDBusMessage& message)
{
    message.setDelayedReply(true);
    if (WallpaperSession* session = sessionFor(message)) {
        const ControlResult started = session->next(answerTo(message));
        if (started != ControlResult::Done) {
            reply(message, started, {});
        }
    }
}

void ControlAdaptor::Previous(const QDBusMessage& message)
{
    message.setDelayedReply(true);
    if (WallpaperSession* session = sessionFor(message)) {
        const ControlResult started = session->previous(answerTo(message));
        if (started != ControlResult::Done) {
            reply(message, started, {});
        }
    }
}

void ControlAdaptor::Apply(const QByteArray& path, const QString& position, const QDBusMessage& message)
{
    message.setDelayedReply(true);
    WallpaperSession* session = sessionFor(message);
    if (!session) {
        return;
    }
    const QByteArray file = pathFromBus(path);
    const ControlResult started = session->applyPath(file.toStdString(), position, answerTo(message));
    if (started != ControlResult::Done) {
        reply(message, started, started == ControlResult::BadPosition ? position : QFile::decodeName(file));
    }
}

void ControlAdaptor::SetAutoChange(bool on, uint minutes, bool random, const QDBusMessage& message)
{
    message.setDelayedReply(true);
    if (WallpaperSession* session = sessionFor(message)) {
        session->setAutoChange(on, minutes, random);
        // The caller is told whether the choice will outlast the program: the answer waits for
        // the save (at most the file lock's patience), and a failure is the call's.
        SettingsSaver& saver = session->settings();
        saver.whenTried(
            [adaptor = QPointer<const ControlAdaptor>(this), saver = QPointer<SettingsSaver>(&saver), message, on] {
                if (!adaptor || !saver) {
                    return;
                }
                if (saver->saved("autoChange") && saver->saved("ChangeInterval") && saver->saved("Sequence")) {
                    adaptor->reply(message, ControlResult::Done, {});
                    return;
                }
                QDBusConnection::sessionBus().send(message.createErrorReply(
                    QStringLiteral("org.example.vistrel1.Error.NotSaved"),
                    QStringLiteral("The automatic change is %1 now, but the setting could not be saved: %2")
                        .arg(on ? QStringLiteral("on") : QStringLiteral("off"), saver->lastFailure())));
            });
    }
}

void ControlAdaptor::Quit(const QDBusMessage& message)
{
    message.setDelayedReply(true);
    if (WallpaperSession* session = sessionFor(message)) {
        // The answer goes before the program ends.
        reply(message, ControlResult::Done, {});
        QTimer::singleShot(0, session, &WallpaperSession::requestExit);
    }
}

} // namespace vistrel
