// The bus face of a session without a window, on the test's private session bus: changes made by
// the session's other faces (the window's controls, the change timer) are told to the bus.
#include "main/bus/ControlBus.h"
#include "MainWindowFixture.h"
#include "main/core/PictureLibrary.h"
#include "main/core/WallpaperCore.h"
#include "platform/SpecialFolders.h"

#include <QDBusConnection>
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
        QDBusConnection connection = QDBusConnection::sessionBus();
        QVERIFY(connection.connect(QString(), ControlBus::kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"), &listener,
                                   SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(connection.connect(QString(), ControlBus::kPath, ControlBus::kInterface,
                                   QStringLiteral("WallpaperChanged"), &listener,
                                   SLOT(onWallpaperChanged(QByteArray, QString))));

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
};

QTEST_MAIN(ControlBusTest)
#include "ControlBusTest.moc"
