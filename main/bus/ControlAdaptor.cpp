/*
 * Exposes the program's control interface on the session bus: properties read from the
 * WallpaperCore that the bus holds, methods that start actions and answer them later, and a
 * PropertiesChanged signal for the standard properties interface. `follow` connects the core's
 * signals to `stateMayHaveChanged`, which queues a single `tellChanges` that compares a fresh
 * snapshot of `properties()` with the one last told (`m_told`). Each method marks its message for
 * a delayed reply, gets the core through `coreFor`, and answers through `reply` or through a
 * closure from `answerTo`. `follow` takes the first snapshot, so changes are only told against the
 * state at that call.
 */
#include "ControlAdaptor.h"

#include "main/core/FollowedLibrary.h"

#include "ControlBus.h"
#include "main/core/PictureLibrary.h"
#include "main/core/SettingsSaver.h"
#include "main/core/WallpaperCore.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace vistrel {

// Qt takes the interface's name as a literal; it is the one the command calls.
static_assert(std::string_view("org.example.vistrel1") == controlinterface::kInterface);

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

// Maps a result to a bus error: the name is the interface's error prefix plus the result's name,
// and the message is `resultText` for `subject`. Done, and any value not listed, falls through to
// an empty error; `reply` only asks for one when the result is not Done.
ControlError controlError(ActionResult result, const QString& subject)
{
    const QString prefix = fromStd(controlinterface::kErrorPrefix);
    const auto error = [&](const char* name) {
        return ControlError{prefix + QLatin1String(name), resultText(result, subject)};
    };
    switch (result) {
    case ActionResult::Done:
        break;
    case ActionResult::NotFound:
        return error("NotFound");
    case ActionResult::NotAPicture:
        return error("NotAPicture");
    case ActionResult::NotAFolder:
        return error("NotAFolder");
    case ActionResult::BadPosition:
        return error("BadPosition");
    case ActionResult::EmptyLibrary:
        return error("EmptyLibrary");
    case ActionResult::NotSet:
        return error("NotSet");
    case ActionResult::NoHistory:
        return error("NoHistory");
    case ActionResult::NoSuchMonitor:
        return error("NoSuchMonitor");
    }
    return {};
}

// Drops one trailing NUL, as a path sent as a C string carries it: "/a/b.png\0" becomes
// "/a/b.png". Only that one byte is removed; the others stay as they are, since a path need not be
// UTF-8.
QByteArray pathFromBus(QByteArray bytes)
{
    if (bytes.endsWith('\0')) {
        bytes.chop(1);
    }
    return bytes;
}

// The registrations run before any property of these types is read, since Qt cannot marshal them
// otherwise.
ControlAdaptor::ControlAdaptor(ControlBus* bus) : QDBusAbstractAdaptor(bus), m_bus(bus)
{
    // The followed folders, an array of paths of bytes ("aay"), which Qt does not carry by itself.
    qDBusRegisterMetaType<QByteArrayList>();
    // The monitors, an array of dictionaries ("aa{sv}").
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

// `wallpaperChanged` is connected twice: once to the bus signal WallpaperChanged and once to the
// property check. The snapshot is taken after the connections, so the first comparison starts from
// the state at this call.
void ControlAdaptor::follow(WallpaperCore& core)
{
    connect(&core, &WallpaperCore::wallpaperChanged, this, &ControlAdaptor::WallpaperChanged);
    for (auto signal :
         {&WallpaperCore::libraryChanged, &WallpaperCore::orderChanged, &WallpaperCore::visibilityChanged}) {
        connect(&core, signal, this, &ControlAdaptor::stateMayHaveChanged);
    }
    connect(&core, &WallpaperCore::libraryUpdated, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&core.followedLibrary(), &FollowedLibrary::foldersChanged, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&core, &WallpaperCore::wallpaperChanged, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&core, &WallpaperCore::positionApplied, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&core, &WallpaperCore::autoChangeSwitched, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&core, &WallpaperCore::intervalChanged, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&core, &WallpaperCore::windowVisibleChanged, this, &ControlAdaptor::stateMayHaveChanged);
    connect(&core, &WallpaperCore::monitorsChanged, this, &ControlAdaptor::stateMayHaveChanged);
    m_told = properties();
}

// `m_comparing` keeps at most one `tellChanges` queued; the zero-delay timer runs it after the
// current event is handled, so the signals of one action end in one comparison.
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
    // Cleared first, so a change made while comparing queues a new comparison.
    m_comparing = false;
    const QVariantMap now = properties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key missing from `m_told` reads as an invalid QVariant and so counts as changed. Keys
        // found only in `m_told` are not told; `properties()` gives the same keys each time.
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
    // The arguments of PropertiesChanged: the interface, the changed values, and an empty list of
    // invalidated names, since every changed value is sent.
    signal << ControlBus::kInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

QVariantMap ControlAdaptor::properties() const
{
    // Visibility and Opacity both carry `visibility()`. The byte-array list and the monitor list
    // are wrapped with `fromValue` to use the types registered in the constructor.
    return {{QStringLiteral("CurrentWallpaper"), currentWallpaper()},
            {QStringLiteral("Position"), position()},
            {QStringLiteral("AutoChange"), autoChange()},
            {QStringLiteral("Interval"), interval()},
            {QStringLiteral("Random"), random()},
            {QStringLiteral("Visibility"), visibility()},
            {QStringLiteral("Opacity"), visibility()},
            {QStringLiteral("WindowVisible"), windowVisible()},
            {QStringLiteral("LibraryCount"), libraryCount()},
            {QStringLiteral("FollowedFolders"), QVariant::fromValue(followedFolders())},
            {QStringLiteral("Monitors"), QVariant::fromValue(monitors())}};
}

// Without a core the list is empty.
QList<QVariantMap> ControlAdaptor::monitors() const
{
    QList<QVariantMap> described;
    const WallpaperCore* core = m_bus->core();
    if (!core) {
        return described;
    }
    const QList<SessionMonitor> monitors = core->monitorWallpapers().monitors();
    const std::vector<MonitorChoice> choices =
        core->monitorWallpapers().choices(core->currentPath().toStdString(), core->position().toStdString());
    // Monitors and choices are paired by index and the loop stops at the shorter list: with three
    // monitors and two choices, only the first two monitors are described.
    for (qsizetype i = 0; i < monitors.size() && std::size_t(i) < choices.size(); ++i) {
        const SessionMonitor& monitor = monitors[i];
        const MonitorChoice& choice = choices[std::size_t(i)];
        described.append({{QStringLiteral("number"), uint(monitor.number)},
                          {QStringLiteral("connector"), monitor.connector},
                          {QStringLiteral("identity"), monitor.identity()},
                          {QStringLiteral("x"), monitor.geometry.x()},
                          {QStringLiteral("y"), monitor.geometry.y()},
                          {QStringLiteral("width"), monitor.geometry.width()},
                          {QStringLiteral("height"), monitor.geometry.height()},
                          {QStringLiteral("picture"), QByteArray::fromStdString(choice.picture)},
                          {QStringLiteral("position"), QString::fromStdString(choice.position).toLower()},
                          {QStringLiteral("own"), choice.own}});
    }
    return described;
}

QByteArrayList ControlAdaptor::followedFolders() const
{
    QByteArrayList folders;
    if (WallpaperCore* core = m_bus->core()) {
        for (const std::string& folder : core->followedLibrary().folders()) {
            folders.append(QByteArray::fromStdString(folder));
        }
    }
    return folders;
}

// Like each property getter below, this gives an empty, false or zero value while the bus has no
// core yet.
QByteArray ControlAdaptor::currentWallpaper() const
{
    return m_bus->core() ? m_bus->core()->currentPath() : QByteArray();
}

QString ControlAdaptor::position() const
{
    return m_bus->core() ? m_bus->core()->position().toLower() : QString();
}

bool ControlAdaptor::autoChange() const
{
    return m_bus->core() && m_bus->core()->autoChangeRunning();
}

uint ControlAdaptor::interval() const
{
    return m_bus->core() ? m_bus->core()->intervalMinutes() : 0;
}

bool ControlAdaptor::random() const
{
    return m_bus->core() && m_bus->core()->order() == ChangeOrder::Random;
}

uint ControlAdaptor::visibility() const
{
    return m_bus->core() ? m_bus->core()->visibilityPercent() : 0;
}

bool ControlAdaptor::windowVisible() const
{
    return m_bus->core() && m_bus->core()->windowVisible();
}

uint ControlAdaptor::libraryCount() const
{
    return m_bus->core() ? uint(m_bus->core()->library().count()) : 0;
}

// Needs no core and takes no message, so Qt answers it itself; it does nothing when the bus holds
// no show action.
void ControlAdaptor::Show()
{
    if (m_bus->actions().show) {
        m_bus->actions().show();
    }
}

// Without a core it already sends a Failed error, so a caller that gets null only returns. The
// message must be marked for a delayed reply before this call, or Qt would send a reply of its own
// too.
WallpaperCore* ControlAdaptor::coreFor(const QDBusMessage& message) const
{
    WallpaperCore* core = m_bus->core();
    if (!core) {
        QDBusConnection::sessionBus().send(message.createErrorReply(
            QDBusError::Failed, QStringLiteral("Vistrel is still starting; try again in a moment.")));
    }
    return core;
}

// Done gives an empty reply; any other result gives the error named by `controlError`, with
// `subject` in its text.
void ControlAdaptor::reply(const QDBusMessage& message, ActionResult result, const QString& subject) const
{
    if (result == ActionResult::Done) {
        QDBusConnection::sessionBus().send(message.createReply());
        return;
    }
    const ControlError error = controlError(result, subject);
    QDBusConnection::sessionBus().send(message.createErrorReply(error.name, error.message));
}

void ControlAdaptor::Hide(const QDBusMessage& message)
{
    // Set before anything is sent, since every reply of this method is sent by hand.
    message.setDelayedReply(true);
    if (WallpaperCore* core = coreFor(message)) {
        core->requestHide();
        reply(message, ActionResult::Done, {});
    }
}

// The closure holds a copy of the message so the answer can come after this call returns. The
// QPointer makes an answer that arrives after the adaptor is destroyed send nothing.
ControlAnswer ControlAdaptor::answerTo(const QDBusMessage& message) const
{
    return [adaptor = QPointer<const ControlAdaptor>(this), message](ActionResult result, const QString& reason) {
        if (adaptor) {
            adaptor->reply(message, result, reason);
        }
    };
}

void ControlAdaptor::Next(const QDBusMessage& message)
{
    message.setDelayedReply(true);
    if (WallpaperCore* core = coreFor(message)) {
        const ActionResult started = core->next(answerTo(message));
        // When the action did not start, the caller is answered here with the result and no
        // subject.
        if (started != ActionResult::Done) {
            reply(message, started, {});
        }
    }
}

void ControlAdaptor::Previous(const QDBusMessage& message)
{
    message.setDelayedReply(true);
    if (WallpaperCore* core = coreFor(message)) {
        const ActionResult started = core->previous(answerTo(message));
        if (started != ActionResult::Done) {
            reply(message, started, {});
        }
    }
}

void ControlAdaptor::Follow(const QByteArray& folder, const QDBusMessage& message)
{
    changeFollowing(folder, true, message);
}

void ControlAdaptor::Unfollow(const QByteArray& folder, const QDBusMessage& message)
{
    changeFollowing(folder, false, message);
}

void ControlAdaptor::changeFollowing(const QByteArray& folder, bool follow, const QDBusMessage& message)
{
    message.setDelayedReply(true);
    if (WallpaperCore* core = coreFor(message)) {
        FollowedLibrary& followed = core->followedLibrary();
        // The folder stays in bytes all the way to the followed library, to keep paths that are
        // not UTF-8.
        const QByteArray path = pathFromBus(folder);
        // Answered once the list is written, which no lock held elsewhere makes the window wait for.
        FollowedLibrary::Answer answer = [adaptor = QPointer<const ControlAdaptor>(this), message,
                                          path](ActionResult result, const QString& problem) {
            if (adaptor) {
                // NotSet carries the problem the followed library gives; any other result names
                // the folder, decoded with QFile::decodeName.
                adaptor->reply(message, result, result == ActionResult::NotSet ? problem : QFile::decodeName(path));
            }
        };
        if (follow) {
            followed.follow(path.toStdString(), std::move(answer));
        } else {
            followed.unfollow(path.toStdString(), std::move(answer));
        }
    }
}

void ControlAdaptor::Apply(const QByteArray& path, const QString& position, const QDBusMessage& message)
{
    message.setDelayedReply(true);
    WallpaperCore* core = coreFor(message);
    if (!core) {
        return;
    }
    const QByteArray file = pathFromBus(path);
    const ActionResult started = core->applyPath(file.toStdString(), position, answerTo(message));
    if (started != ActionResult::Done) {
        // BadPosition names the position text the caller sent; any other failure names the file.
        reply(message, started, started == ActionResult::BadPosition ? position : QFile::decodeName(file));
    }
}

void ControlAdaptor::ApplyToMonitor(const QByteArray& path, const QString& position, const QString& monitor,
                                    const QDBusMessage& message)
{
    message.setDelayedReply(true);
    WallpaperCore* core = coreFor(message);
    if (!core) {
        return;
    }
    const QByteArray file = pathFromBus(path);
    const ActionResult started = core->applyPathToMonitor(file.toStdString(), position, monitor, answerTo(message));
    // Done sends nothing here: the answer from `answerTo` replies once the action ends.
    switch (started) {
    case ActionResult::Done:
        return;
    case ActionResult::BadPosition:
        reply(message, started, position);
        return;
    case ActionResult::NoSuchMonitor:
        // The subject is the core's own text for the monitor that was not found.
        reply(message, started, core->noSuchMonitorText(monitor));
        return;
    default:
        reply(message, started, QFile::decodeName(file));
        return;
    }
}

void ControlAdaptor::SetAutoChange(bool on, uint minutes, bool random, const QDBusMessage& message)
{
    message.setDelayedReply(true);
    if (WallpaperCore* core = coreFor(message)) {
        // The choice is switched first; the reply waits for the settings write.
        core->setAutoChange(on, minutes, random);
        // The caller is told whether the choice will outlast the program: the answer waits for
        // the save (at most the file lock's patience), and a failure is the call's.
        SettingsSaver& saver = core->settings();
        saver.whenTried(
            [adaptor = QPointer<const ControlAdaptor>(this), saver = QPointer<SettingsSaver>(&saver), message, on] {
                if (!adaptor || !saver) {
                    return;
                }
                // All three keys must have been saved for a plain reply: with `autoChange` saved
                // but `Sequence` not, the caller gets the NotSaved error with the saver's last
                // failure. That error name is set here, not by `controlError`.
                if (saver->saved("autoChange") && saver->saved("ChangeInterval") && saver->saved("Sequence")) {
                    adaptor->reply(message, ActionResult::Done, {});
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
    if (WallpaperCore* core = coreFor(message)) {
        // The answer goes before the program ends.
        reply(message, ActionResult::Done, {});
        // The zero-delay timer puts the exit after this call, so the reply is sent before the
        // program starts to end.
        QTimer::singleShot(0, core, &WallpaperCore::requestExit);
    }
}

} // namespace vistrel
