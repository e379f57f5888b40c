#pragma once

#include "main/core/ActionResult.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace vistrel {

class ControlBus;
class WallpaperCore;

// A D-Bus error: its name and a message a person can read.
struct ControlError
{
    QString name;
    QString message;
};
// The error for a result other than Done; `subject` is what the call named (a path, a position).
ControlError controlError(ActionResult result, const QString& subject);
// A path given as bytes, with the one trailing NUL of GLib's bytestrings dropped.
QByteArray pathFromBus(QByteArray bytes);

// The program's interface on the session bus, `org.example.vistrel1` (described by
// org.example.vistrel1.xml): each method is one of the core's actions, run as the window's own
// controls run it; the properties are the core's state, and their changes are told with
// org.freedesktop.DBus.Properties.PropertiesChanged whatever their cause.
class ControlAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.vistrel1")
    Q_PROPERTY(QByteArray CurrentWallpaper READ currentWallpaper)
    Q_PROPERTY(QString Position READ position)
    Q_PROPERTY(bool AutoChange READ autoChange)
    Q_PROPERTY(uint Interval READ interval)
    Q_PROPERTY(bool Random READ random)
    Q_PROPERTY(uint Visibility READ visibility)
    // The older name of Visibility, kept for the programs written against it.
    Q_PROPERTY(uint Opacity READ visibility)
    Q_PROPERTY(bool WindowVisible READ windowVisible)
    Q_PROPERTY(uint LibraryCount READ libraryCount)
    Q_PROPERTY(QByteArrayList FollowedFolders READ followedFolders)
    Q_PROPERTY(QList<QVariantMap> Monitors READ monitors)

public:
    explicit ControlAdaptor(ControlBus* bus);

    // Follows the core's signals from now on.
    void follow(WallpaperCore& core);
    // Something the properties show may have changed: they are compared once the event loop
    // is free, and the changed ones told.
    void stateMayHaveChanged();

    QByteArray currentWallpaper() const;
    QString position() const;
    bool autoChange() const;
    uint interval() const;
    bool random() const;
    uint visibility() const;
    bool windowVisible() const;
    uint libraryCount() const;
    QByteArrayList followedFolders() const;
    // Each monitor in the desktop's order: number, connector, identity, its place in the
    // desktop's coordinates (x, y, width, height), the picture it shows (bytes), its position,
    // and whether that picture is its own.
    QList<QVariantMap> monitors() const;

public slots:
    // Brings the main window back in its normal state and to the front.
    void Show();
    // Hides the main window into the tray.
    void Hide(const QDBusMessage& message);
    // Walks forward through the history, else applies the next picture of the library.
    void Next(const QDBusMessage& message);
    // Walks back through the history.
    void Previous(const QDBusMessage& message);
    // Applies a picture of the library in a position (tile, center, stretch, auto).
    void Apply(const QByteArray& path, const QString& position, const QDBusMessage& message);
    // Applies a picture to one monitor alone (named by its connector, identity or number).
    void ApplyToMonitor(const QByteArray& path, const QString& position, const QString& monitor,
                        const QDBusMessage& message);
    // Switches the automatic change, its interval (0 keeps it) and its order.
    void SetAutoChange(bool on, uint minutes, bool random, const QDBusMessage& message);
    // Ends the program.
    void Quit(const QDBusMessage& message);
    // Follows a folder: its pictures come into the library, and those that come and go later.
    void Follow(const QByteArray& folder, const QDBusMessage& message);
    // Gives a followed folder up; its pictures stay in the library.
    void Unfollow(const QByteArray& folder, const QDBusMessage& message);

signals:
    void WallpaperChanged(const QByteArray& path, const QString& position);

private:
    // Follow and Unfollow.
    void changeFollowing(const QByteArray& folder, bool follow, const QDBusMessage& message);
    // The core, or an error reply saying that the program is not ready for the call.
    WallpaperCore* coreFor(const QDBusMessage& message) const;
    void reply(const QDBusMessage& message, ActionResult result, const QString& subject) const;
    // The answer to a call that sets the desktop: its reply, once the desktop shows the picture.
    ControlAnswer answerTo(const QDBusMessage& message) const;
    QVariantMap properties() const;
    void tellChanges();

    ControlBus* m_bus;
    QVariantMap m_told;
    bool m_comparing = false;
};

} // namespace vistrel
