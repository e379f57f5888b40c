// The bus face of a session without a window, on the test's private session bus: changes made by
// the session's other faces (the window's controls, the change timer) are told to the bus.
#include "main/bus/ControlBus.h"
#include "MainWindowFixture.h"
#include "main/core/PictureLibrary.h"
#include "main/core/WallpaperCore.h"
#include "platform/SpecialFolders.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QImage>
#include <QTest>

using namespace vistrel;
using namespace vistrel::test;

// What a program following the interface on the bus receives.
class Listener : public QObject
{
    Q_OBJECT

public:
    QVariantMap changed;
    QList<QByteArray> wallpapers;

public slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& properties, const QStringList&)
    {
        if (interface == ControlBus::kInterface) {
            changed.insert(properties);
        }
    }
    void onWallpaperChanged(const QByteArray& path, const QString&) { wallpapers << path; }
};

// Connects `listener` to what the program tells on the bus.
bool listen(Listener& listener)
{
    QDBusConnection connection = QDBusConnection::sessionBus();
    return connection.connect(QString(), ControlBus::kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                              QStringLiteral("PropertiesChanged"), &listener,
                              SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))) &&
           connection.connect(QString(), ControlBus::kPath, ControlBus::kInterface, QStringLiteral("WallpaperChanged"),
                              &listener, SLOT(onWallpaperChanged(QByteArray, QString)));
}

class ControlBusTest : public QObject
{
    Q_OBJECT

private slots:
    void otherFacesChangesAreTold()
    {
        MainWindowFixture fixture;
        static_cast<FakeSpecialFolders&>(*fixture.services.specialFolders).folders[SpecialFolders::kAppData] =
            fixture.file(QStringLiteral("AppData"));
        const QString picture = fixture.file(QStringLiteral("My Pictures/Wide.JPG"));
        QDir().mkpath(QFileInfo(picture).absolutePath());
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(qRgb(40, 40, 200));
        QVERIFY(image.save(picture, "JPG"));
        fixture.writeLibrary({{"Wide", picture.toStdString()}});
        fixture.writeSettings({QStringLiteral("ChangeInterval=1"), QStringLiteral("Sequence=Ordered")});
        WallpaperCore& session = fixture.makeCore();
        session.loadSettings();
        session.loadLibrary();
        session.putIntervalInForce();
        // The position the window would show, which the change applies.
        session.choosePosition(QStringLiteral("Center"));

        ControlBus bus({});
        QVERIFY2(bus.publish(), "no session bus");
        bus.attach(session);
        Listener listener;
        QVERIFY(listen(listener));

        // The window's visibility knob and order buttons, the tray's switch.
        session.setVisibility("40", Durability::Unsynced);
        session.setOrder(ChangeOrder::Random);
        session.setAutoChange(true);
        QTRY_VERIFY_WITH_TIMEOUT(listener.changed.contains(QStringLiteral("AutoChange")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(listener.changed.contains(QStringLiteral("Opacity")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(listener.changed.contains(QStringLiteral("Random")), 10000);
        // Under its name and under its older one.
        QCOMPARE(listener.changed.value(QStringLiteral("Visibility")).toUInt(), 40u);
        QCOMPARE(listener.changed.value(QStringLiteral("Opacity")).toUInt(), 40u);
        QCOMPARE(listener.changed.value(QStringLiteral("AutoChange")).toBool(), true);
        QCOMPARE(listener.changed.value(QStringLiteral("Random")).toBool(), true);

        // The change timer's minute: the entry is applied and told with its path and position.
        session.setOrder(ChangeOrder::Ordered);
        session.tick();
        session.finishWork();
        QTRY_COMPARE_WITH_TIMEOUT(listener.wallpapers.size(), 1, 10000);
        QCOMPARE(listener.wallpapers.first(), QFile::encodeName(picture));
        QTRY_VERIFY_WITH_TIMEOUT(listener.changed.contains(QStringLiteral("CurrentWallpaper")), 10000);
        QCOMPARE(listener.changed.value(QStringLiteral("CurrentWallpaper")).toByteArray(), QFile::encodeName(picture));
        QCOMPARE(listener.changed.value(QStringLiteral("Position")).toString(), QStringLiteral("center"));
    }

    // Folders followed and given up from the bus: the errors for what is no folder, the pictures
    // coming into the library, and the list of followed folders told as it changes.
    void foldersAreFollowedFromTheBus()
    {
        MainWindowFixture fixture;
        const QString folder = fixture.file(QStringLiteral("Camera"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/2026")));
        for (const QString& name : {QStringLiteral("Camera/a.jpg"), QStringLiteral("Camera/2026/b.png")}) {
            QFile file(fixture.file(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("picture") > 0);
        }
        fixture.writeLibrary({{"Wide", "/elsewhere/Wide.jpg"}});
        fixture.writeSettings({});
        WallpaperCore& session = fixture.makeCore();
        session.loadSettings();
        session.loadLibrary();

        ControlBus bus({});
        QVERIFY2(bus.publish(), "no session bus");
        bus.attach(session);
        Listener listener;
        QVERIFY(listen(listener));
        // A connection of its own, as another program calls: the answers come once the list is
        // written in the background, which a call within the connection cannot wait for.
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
        const auto call = [&](const QString& method, const QString& path) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(ControlBus::kService, ControlBus::kPath, ControlBus::kInterface, method);
            message << QFile::encodeName(path);
            return connection.call(message, QDBus::BlockWithGui, 20000);
        };

        QCOMPARE(call(QStringLiteral("Follow"), fixture.file(QStringLiteral("nothing here"))).errorName(),
                 QStringLiteral("org.example.vistrel1.Error.NotFound"));
        QCOMPARE(call(QStringLiteral("Follow"), fixture.file(QStringLiteral("Camera/a.jpg"))).errorName(),
                 QStringLiteral("org.example.vistrel1.Error.NotAFolder"));

        const QDBusMessage followed = call(QStringLiteral("Follow"), folder + QLatin1Char('/'));
        QCOMPARE(followed.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(session.library().count(), 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(listener.changed.contains(QStringLiteral("FollowedFolders")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(listener.changed.value(QStringLiteral("LibraryCount")).toUInt(), 3u, 10000);
        QCOMPARE(qdbus_cast<QByteArrayList>(listener.changed.value(QStringLiteral("FollowedFolders"))),
                 QByteArrayList{QFile::encodeName(folder)});
        QVERIFY(fixture.readBytes(QStringLiteral("Followed.txt")).startsWith(QFile::encodeName(folder) + '\n'));
        // The interface says what it carries: one path of bytes a folder.
        QDBusMessage introspect = QDBusMessage::createMethodCall(ControlBus::kService, ControlBus::kPath,
                                                                 QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                                 QStringLiteral("Introspect"));
        QVERIFY(connection.call(introspect, QDBus::BlockWithGui)
                    .arguments()
                    .value(0)
                    .toString()
                    .contains(QStringLiteral("<property name=\"FollowedFolders\" type=\"aay\" access=\"read\"")));

        listener.changed.clear();
        QCOMPARE(call(QStringLiteral("Unfollow"), folder).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(listener.changed.contains(QStringLiteral("FollowedFolders")), 10000);
        QVERIFY(qdbus_cast<QByteArrayList>(listener.changed.value(QStringLiteral("FollowedFolders"))).isEmpty());
        // Its pictures stay.
        QCOMPARE(session.library().count(), 3);
        QCOMPARE(call(QStringLiteral("Unfollow"), fixture.file(QStringLiteral("nothing here"))).errorName(),
                 QStringLiteral("org.example.vistrel1.Error.NotFound"));
    }
};

QTEST_MAIN(ControlBusTest)
#include "ControlBusTest.moc"
