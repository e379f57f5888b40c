// The main window's choice of monitor, on a private Xvfb with RandR monitors that the test adds
// and removes, and whose root window shows what the window applied.
#include "MainWindowFixture.h"
#include "main/settings/dlgSettings.h"
#include "main/window/WallListView.h"
#include "platform/SessionMonitors.h"
#include "platform/desktop/RootPixmapBackend.h"
#include "tests/support/Wait.h"
#include "tests/support/Xrandr.h"
#include "tests/support/XvfbServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdlib>

// Last: Xlib's macros (Bool, None) would break the Qt headers above.
#include "tests/support/RootWindowImage.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

XvfbServer* g_server = nullptr;

QColor wallpaperAt(QPoint point)
{
    const QImage root = rootPixmapImage(g_server->display());
    return root.isNull() ? QColor() : root.pixelColor(point);
}

} // namespace

class MonitorChoiceWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("LEFT")});
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")});
        QVERIFY(waitUntil([] { return SessionMonitors::current().size() == 1; }));
    }

    void offersEachMonitorBesideThePositionAndAppliesToTheChosenOne()
    {
        MainWindowFixture fixture;
        fixture.services.desktopBackend = std::make_unique<RootPixmapBackend>(g_server->display());
        fixture.services.sessionMonitors = std::make_unique<SessionMonitors>(nullptr, std::chrono::milliseconds(200));
        static_cast<FakeSpecialFolders&>(*fixture.services.specialFolders).folders[SpecialFolders::kAppData] =
            fixture.file(QStringLiteral("AppData"));
        std::vector<LibraryEntry> entries;
        for (const auto& [name, colour] : {std::pair{"red", Qt::red}, std::pair{"green", Qt::green}}) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(colour);
            const QString path = fixture.file(QLatin1String(name) + QStringLiteral(".png"));
            QVERIFY(picture.save(path));
            entries.push_back({name, QFile::encodeName(path).toStdString()});
        }
        fixture.writeLibrary(entries);

        frmMain window(fixture.makeCore(), fixture.services);
        fixture.withTray(window);
        window.start();
        window.core().finishWork();
        QComboBox* monitors = window.monitorList();
        auto* caption = window.findChild<QLabel*>(QStringLiteral("lblMonitor"));
        auto* apply = window.findChild<QPushButton*>(QStringLiteral("btnApply"));
        QVERIFY(monitors && caption && apply);
        // One monitor: nothing new to see, and the window keeps its size.
        QVERIFY(!monitors->isVisible() && !caption->isVisible());
        const int oneMonitorHeight = window.height();

        QVERIFY(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("LEFT"), QStringLiteral("960/240x1080/270+0+0"),
                        QStringLiteral("none"), QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"),
                        QStringLiteral("960/240x1080/270+960+0"), QStringLiteral("screen")}));
        QVERIFY(waitUntil([&] { return monitors->isVisible(); }));
        QCOMPARE(monitors->count(), 3);
        QCOMPARE(monitors->itemText(0), QStringLiteral("All monitors"));
        QCOMPARE(monitors->itemText(1), QStringLiteral("1: LEFT 960\u00D71080"));
        QCOMPARE(monitors->itemText(2), QStringLiteral("2: RIGHT 960\u00D71080"));
        QCOMPARE(caption->text(), QStringLiteral("&Monitor:"));
        QCOMPARE(caption->buddy(), monitors);
        QCOMPARE(monitors->accessibleName(), QStringLiteral("Monitor"));
        // The row stands between the position and the buttons, which move down with the window.
        QVERIFY(window.height() > oneMonitorHeight);
        QVERIFY(monitors->geometry().bottom() < apply->geometry().top());
        QVERIFY(monitors->geometry().top() > window.positionList()->geometry().bottom());

        // The red picture on all monitors, then the green one on the right monitor alone.
        window.wallList()->selectRow(0);
        QTest::mouseClick(apply, Qt::LeftButton);
        window.core().finishWork();
        QCOMPARE(wallpaperAt({480, 540}), QColor(Qt::red));
        // The preview takes the shape of the monitor chosen (960 × 1080 here), centred in its box.
        auto* preview = window.findChild<QWidget*>(QStringLiteral("previewH"));
        QVERIFY(preview);
        const QRect box = preview->geometry();
        window.wallList()->selectRow(1);
        monitors->setCurrentIndex(2);
        const QRect monitorShaped = preview->geometry();
        QCOMPARE(monitorShaped.height(), box.height());
        QVERIFY2(std::abs(monitorShaped.width() - box.height() * 960 / 1080) <= 1,
                 qPrintable(QStringLiteral("%1 wide").arg(monitorShaped.width())));
        QVERIFY(std::abs(monitorShaped.center().x() - box.center().x()) <= 1);
        QTest::mouseClick(apply, Qt::LeftButton);
        window.core().finishWork();
        QCOMPARE(wallpaperAt({1440, 540}), QColor(Qt::green));
        QCOMPARE(wallpaperAt({480, 540}), QColor(Qt::red));
        QVERIFY(fixture.prompter->boxes.empty());

        // Span, offered with several monitors: one picture across both, its halves on each.
        QComboBox* positions = window.positionList();
        const int span = positions->findText(QStringLiteral("Span"));
        QVERIFY(span >= 0);
        QImage halves(128, 64, QImage::Format_RGB32);
        halves.fill(Qt::blue);
        for (int y = 0; y < 64; ++y) {
            for (int x = 64; x < 128; ++x) {
                halves.setPixel(x, y, qRgb(255, 255, 0));
            }
        }
        const QString halvesPath = fixture.file(QStringLiteral("halves.png"));
        QVERIFY(halves.save(halvesPath));
        monitors->setCurrentIndex(0);
        QCOMPARE(preview->geometry(), box);
        positions->setCurrentIndex(span);
        // Across both monitors the preview has the desktop's shape, 1920 × 1080.
        QCOMPARE(preview->geometry().width(), box.width());
        QVERIFY(std::abs(preview->geometry().height() - box.width() * 1080 / 1920) <= 1);
        QCOMPARE(window.core().applyPath(QFile::encodeName(halvesPath).toStdString(), QStringLiteral("span")),
                 ActionResult::Done);
        window.core().finishWork();
        QCOMPARE(wallpaperAt({480, 540}), QColor(Qt::blue));
        QCOMPARE(wallpaperAt({1440, 540}), QColor(Qt::yellow));
        QVERIFY(fixture.prompter->boxes.empty());

        // The settings offer each monitor a picture of its own at each change, stored at OK.
        {
            dlgSettings settings(window.core(), *fixture.prompter, &window);
            auto* each = settings.findChild<QCheckBox*>(QStringLiteral("chkEachMonitor"));
            QVERIFY(each && !each->isHidden() && !each->isChecked());
            QCOMPARE(each->text(), QStringLiteral("Each &monitor its own picture"));
            each->setChecked(true);
            settings.findChild<QComboBox*>(QStringLiteral("cboInterval"))->setCurrentIndex(4);
            QTest::mouseClick(settings.findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
            QVERIFY(window.core().eachMonitorChanges());
        }

        // The left monitor goes: with one monitor left the row goes, and the choice is all monitors.
        QVERIFY(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("LEFT")}));
        QVERIFY(waitUntil([&] { return !monitors->isVisible(); }));
        QCOMPARE(monitors->currentIndex(), 0);
        QCOMPARE(window.height(), oneMonitorHeight);
        // With one monitor Span is no position to choose; the list shows the nearest, Stretch.
        QCOMPARE(window.positionList()->findText(QStringLiteral("Span")), -1);
        QCOMPARE(window.positionList()->currentText(), QStringLiteral("Stretch"));
        // Nor does the settings dialog offer a picture for each monitor.
        dlgSettings settings(window.core(), *fixture.prompter, &window);
        QVERIFY(settings.findChild<QCheckBox*>(QStringLiteral("chkEachMonitor"))->isHidden());
    }
};

int main(int argc, char* argv[])
{
    XvfbServer server(QStringLiteral("1920x1080x24"));
    if (!useForQt(server)) {
        return 1;
    }
    g_server = &server;
    QApplication app(argc, argv);
    MonitorChoiceWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MonitorChoiceWindowTest.moc"
