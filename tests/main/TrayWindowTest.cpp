// Hiding into the tray, the notice balloon, coming back, and the visibility knob, on the main
// window offscreen with a recording notification area.
#include "MainWindowFixture.h"
#include "common/SettingsStore.h"
#include "main/core/SettingsSaver.h"
#include "main/tray/TrayController.h"
#include "main/window/PreviewView.h"
#include "main/window/VisibilityControl.h"
#include "tests/support/PromptChecks.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace vistrel;
using namespace vistrel::test;
using Activation = TrayIcon::Activation;

namespace {

const QString kNotice =
    QStringLiteral("Vistrel is running in the system tray.\r\nDouble Click on this icon to open Vistrel.");

std::string stored(MainWindowFixture& f, const char* key)
{
    finishWindowWork();
    return SettingsStore(f.folder.path().toStdString(), "tester").readSetting(key, "<missing>");
}

QLabel* knob(QWidget* w)
{
    return w->findChild<QLabel*>(QStringLiteral("imgVS"));
}

QLineEdit* txtTrans(QWidget* w)
{
    return w->findChild<QLineEdit*>(QStringLiteral("txtTrans"));
}

// The pixel place of a knob whose left edge is at `twips`.
int knobPixel(int twips)
{
    return (twips + 7) / 15;
}

void mouse(QLabel* target, QEvent::Type type, int x)
{
    const QPointF local(x, 8);
    QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Presses the knob in its middle and moves the mouse by `dx` pixels in steps of 7, as a hand
// would: the mouse's place inside the knob changes as the knob moves under it.
void drag(QLabel* target, int dx, bool release = true)
{
    const int pressAt = target->x() + 8;
    mouse(target, QEvent::MouseButtonPress, 8);
    for (int moved = 0; moved != dx;) {
        moved = std::abs(dx - moved) < 7 ? dx : moved + (dx < 0 ? -7 : 7);
        mouse(target, QEvent::MouseMove, pressAt + moved - target->x());
    }
    if (release) {
        mouse(target, QEvent::MouseButtonRelease, 8);
    }
}

} // namespace

class TrayWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void firstHidingRunsInOrderAndShowsNoticeOnce_data();
    void firstHidingRunsInOrderAndShowsNoticeOnce();
    void storedShowInfoDecidesTheNotice_data();
    void storedShowInfoDecidesTheNotice();
    void minimizedStartShowsNoNoticeUntilNextHiding();
    void withoutBalloonsShowInfoIsStillWritten();
    void withoutTrayHostWindowMinimizesIntoTaskList();
    void iconAnswersOnlyWhileHidden_data();
    void iconAnswersOnlyWhileHidden();
    void openMainWindowRestoresSavedState();
    void statusNotifierHostOpensOnItsActivationOnce();
    void showFromAnotherProgramBringsWindowFront_data();
    void showFromAnotherProgramBringsWindowFront();
    void showKeepsOpenModalDialogOnTop_data();
    void showKeepsOpenModalDialogOnTop();
    void shownWindowSitsInBottomRightCorner();
    void iconFollowsTrayHostAndKeepsWindowReachable();
    void knobDragFollowsMouseAndReleaseLimits_data();
    void knobDragFollowsMouseAndReleaseLimits();
    void storedValueSnapsKnobAndNamesItInTooltip();
    void dragBeforeFirstChangeRuleWritesNothing();
    void dragWithReadOnlySettingsStillWorks();
};

void TrayWindowTest::firstHidingRunsInOrderAndShowsNoticeOnce_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Hide") << true;
    QTest::newRow("title bar's minimize") << false;
}

void TrayWindowTest::firstHidingRunsInOrderAndShowsNoticeOnce()
{
    QFETCH(bool, byButton);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(3));
    auto w = f.startWindow();
    QVERIFY(w->isVisible());
    QVERIFY(!w->core().windowMayClose());
    w->pictureHolder()->setPixmap(QPixmap(4, 4));

    // What the window looked like when the balloon came: hidden, blank, not yet marked as shown.
    bool hiddenAtNotice = false;
    bool blankAtNotice = false;
    std::string showInfoAtNotice;
    f.tray->onMessage = [&] {
        hiddenAtNotice = !w->isVisible() && w->core().windowMayClose();
        blankAtNotice = w->pictureHolder()->pixmap().isNull() &&
                        w->previewBrowser()->location() == QLatin1String(PreviewView::kBlankPage);
        showInfoAtNotice = stored(f, "showInfo");
    };
    if (byButton) {
        w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    } else {
        w->setWindowState(Qt::WindowMinimized);
    }

    QVERIFY(w->isMinimized());
    QVERIFY(!w->isVisible());
    QVERIFY(w->core().windowMayClose());
    QCOMPARE(f.tray->shownMessages.size(), std::size_t(1));
    const FakeTrayIcon::Message& notice = f.tray->shownMessages.front();
    QCOMPARE(notice.text, kNotice);
    QCOMPARE(notice.title, QStringLiteral("Vistrel"));
    QCOMPARE(notice.icon, TrayIcon::MessageIcon::Information);
    QCOMPARE(notice.timeoutMs, 30000);
    QVERIFY(hiddenAtNotice);
    QVERIFY(blankAtNotice);
    QCOMPARE(showInfoAtNotice, std::string("<missing>"));
    QCOMPARE(stored(f, "showInfo"), std::string("NO"));
    QVERIFY(w->core().trayNoticeDue());

    // Back and hidden again: no second notice.
    f.tray->activate(Activation::DoubleClick);
    QVERIFY(w->isVisible());
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(f.tray->shownMessages.size(), std::size_t(1));
}

void TrayWindowTest::storedShowInfoDecidesTheNotice_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("notice");
    QTest::newRow("shown before") << "showInfo=NO" << false;
    QTest::newRow("other letter case") << "showInfo=no" << true;
    QTest::newRow("empty") << "showInfo=" << true;
    QTest::newRow("another user's") << "" << true;
}

void TrayWindowTest::storedShowInfoDecidesTheNotice()
{
    QFETCH(QString, line);
    QFETCH(bool, notice);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    if (line.isEmpty()) {
        f.writeSettings({QStringLiteral("showInfo=NO")}, QStringLiteral("someone"));
    } else {
        f.writeSettings({line});
    }
    auto w = f.startWindow();
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(f.tray->shownMessages.size(), std::size_t(notice ? 1 : 0));
    if (notice) {
        QCOMPARE(stored(f, "showInfo"), std::string("NO"));
    }
}

void TrayWindowTest::minimizedStartShowsNoNoticeUntilNextHiding()
{
    MainWindowFixture f(QStringLiteral("/~~..::zorp::..~~min"));
    f.writeLibrary(numberedEntries(2));
    auto w = f.startWindow();
    QVERIFY(!w->isVisible());
    QVERIFY(w->core().windowMayClose());
    QVERIFY(f.tray->shownMessages.empty());
    QCOMPARE(stored(f, "showInfo"), std::string("<missing>"));
    // The start-up hiding makes the next one show the notice.
    QVERIFY(w->core().trayNoticeDue());

    QAction* open = w->findChild<QAction*>(QStringLiteral("TmnuOpen"));
    open->trigger();
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    QVERIFY(f.tray->shownMessages.empty());
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    QCOMPARE(f.tray->shownMessages.size(), std::size_t(1));
    QCOMPARE(stored(f, "showInfo"), std::string("NO"));
}

void TrayWindowTest::withoutBalloonsShowInfoIsStillWritten()
{
    MainWindowFixture f;
    f.tray->messages = false;
    f.writeLibrary(numberedEntries(1));
    auto w = f.startWindow();
    QVERIFY(!trayOf(*w).balloons());
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    QVERIFY(!w->isVisible());
    QVERIFY(f.tray->shownMessages.empty());
    QCOMPARE(stored(f, "showInfo"), std::string("NO"));
}

void TrayWindowTest::withoutTrayHostWindowMinimizesIntoTaskList()
{
    MainWindowFixture f;
    f.tray->host = false;
    f.writeLibrary(numberedEntries(2));
    auto w = f.startWindow();
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    // Minimized where the user can find it again, not hidden where nothing could bring it back.
    QVERIFY(w->isMinimized());
    QVERIFY(w->isVisible());
    QVERIFY(w->core().windowMayClose());
    QVERIFY(f.tray->shownMessages.empty());
    QCOMPARE(stored(f, "showInfo"), std::string("NO"));
    QCOMPARE(w->previewBrowser()->location(), QLatin1String(PreviewView::kBlankPage));

    // Restored from the task list, it is placed and its preview rebuilt like any other return.
    const int previews = w->previews;
    w->setWindowState(Qt::WindowNoState);
    QVERIFY(!w->core().windowMayClose());
    QCOMPARE(w->previews, previews + 1);
}

void TrayWindowTest::iconAnswersOnlyWhileHidden_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("activation");
    QTest::addColumn<bool>("shownAfter");
    QTest::addColumn<bool>("menuOpen");
    QTest::newRow("double-click while shown") << false << int(Activation::DoubleClick) << true << false;
    QTest::newRow("right-click while shown") << false << int(Activation::Context) << true << false;
    QTest::newRow("click while hidden") << true << int(Activation::Click) << false << false;
    QTest::newRow("middle click while hidden") << true << int(Activation::MiddleClick) << false << false;
    QTest::newRow("right-click while hidden") << true << int(Activation::Context) << false << true;
    QTest::newRow("double-click while hidden") << true << int(Activation::DoubleClick) << true << false;
    QTest::newRow("host's activation while shown") << false << int(Activation::Activate) << true << false;
    QTest::newRow("host's activation while hidden") << true << int(Activation::Activate) << true << false;
}

void TrayWindowTest::iconAnswersOnlyWhileHidden()
{
    QFETCH(bool, hidden);
    QFETCH(int, activation);
    QFETCH(bool, shownAfter);
    QFETCH(bool, menuOpen);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(2));
    auto w = f.startWindow();
    if (hidden) {
        w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    }
    QVERIFY(w->isVisible() != hidden);
    const int previews = w->previews;

    f.tray->activate(Activation(activation));
    auto* menu = w->findChild<QMenu*>(QStringLiteral("mnuTray"));
    QCOMPARE(menu->isVisible(), menuOpen);
    if (menuOpen) {
        QCOMPARE(menu->defaultAction()->objectName(), QStringLiteral("TmnuOpen"));
        QVERIFY(menu->defaultAction()->font().bold());
        menu->close();
    }
    QCOMPARE(w->isVisible(), shownAfter);
    QCOMPARE(w->isMinimized(), !shownAfter);
    if (hidden && shownAfter) {
        // Back in the normal state, closing refused again, and the preview rebuilt.
        QCOMPARE(w->windowState(), Qt::WindowNoState);
        QVERIFY(!w->core().windowMayClose());
        QCOMPARE(w->previews, previews + 1);
    } else {
        QCOMPARE(w->previews, previews);
    }
}

void TrayWindowTest::statusNotifierHostOpensOnItsActivationOnce()
{
    MainWindowFixture f;
    f.tray->menuHost = true;
    f.writeLibrary(numberedEntries(2));
    auto w = f.startWindow();
    // The host is handed the tray menu itself, to show in its own way.
    QCOMPARE(f.tray->menu, w->findChild<QMenu*>(QStringLiteral("mnuTray")));
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    QVERIFY(!w->isVisible());
    // The notice names the host's gesture.
    QCOMPARE(f.tray->shownMessages.size(), std::size_t(1));
    QCOMPARE(f.tray->shownMessages.front().text,
             QStringLiteral("Vistrel is running in the system tray.\r\nClick on this icon to open Vistrel."));
    const int previews = w->previews;

    // A host that sends its activation over and over: the window comes back once.
    for (int i = 0; i < 20; ++i) {
        f.tray->activate(Activation::Activate);
    }
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowState() & ~Qt::WindowActive, Qt::WindowStates(Qt::WindowNoState));
    QVERIFY(!w->core().windowMayClose());
    QCOMPARE(w->previews, previews + 1);
    QVERIFY(!w->findChild<QMenu*>(QStringLiteral("mnuTray"))->isVisible());
}

void TrayWindowTest::showFromAnotherProgramBringsWindowFront_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("hidden in the tray") << true << true;
    QTest::newRow("minimized, no tray") << false << true;
    QTest::newRow("shown") << true << false;
}

void TrayWindowTest::showFromAnotherProgramBringsWindowFront()
{
    QFETCH(bool, host);
    QFETCH(bool, hidden);
    MainWindowFixture f;
    f.tray->host = host;
    f.writeLibrary(numberedEntries(2));
    auto w = f.startWindow();
    if (hidden) {
        w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    }
    QCOMPARE(w->isMinimized(), hidden);
    QCOMPARE(w->isVisible(), !hidden || !host);
    const int previews = w->previews;

    w->core().requestShow();
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowState() & ~Qt::WindowActive, Qt::WindowStates(Qt::WindowNoState));
    QVERIFY(!w->core().windowMayClose());
    QCOMPARE(w->previews, previews + (hidden ? 1 : 0));
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Asked again, the shown window is only brought to the front.
    const int previewsShown = w->previews;
    w->core().requestShow();
    QCOMPARE(w->previews, previewsShown);
    QVERIFY(w->isVisible());
}

void TrayWindowTest::showKeepsOpenModalDialogOnTop_data()
{
    QTest::addColumn<bool>("byIcon");
    QTest::newRow("another program's Show") << false;
    QTest::newRow("the host's activation") << true;
}

void TrayWindowTest::showKeepsOpenModalDialogOnTop()
{
    QFETCH(bool, byIcon);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(2));
    auto w = f.startWindow();
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    QDialog dialog(w.get());
    bool dialogActive = false;
    bool windowShown = false;
    // Asked for the window while a modal dialog of the program is open.
    QTimer::singleShot(0, &dialog, [&] {
        if (byIcon) {
            f.tray->activate(Activation::Activate);
        } else {
            w->core().requestShow();
        }
        windowShown = w->isVisible();
        dialogActive = QTest::qWaitForWindowActive(&dialog) && QApplication::activeWindow() == &dialog;
        dialog.reject();
    });
    dialog.exec();
    QVERIFY(windowShown);
    QVERIFY(dialogActive);
}

void TrayWindowTest::openMainWindowRestoresSavedState()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(2));
    auto w = f.startWindow();
    w->setWindowState(Qt::WindowMaximized);
    QCOMPARE(trayOf(*w).savedWindowState(), Qt::WindowStates(Qt::WindowMaximized));
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    QVERIFY(!w->isVisible());

    w->findChild<QAction*>(QStringLiteral("TmnuOpen"))->trigger();
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowState() & ~Qt::WindowActive, Qt::WindowStates(Qt::WindowMaximized));

    // The double-click always gives the normal state.
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    f.tray->activate(Activation::DoubleClick);
    QCOMPARE(w->windowState() & ~Qt::WindowActive, Qt::WindowStates(Qt::WindowNoState));
    QCOMPARE(trayOf(*w).savedWindowState(), Qt::WindowStates(Qt::WindowNoState));
}

void TrayWindowTest::shownWindowSitsInBottomRightCorner()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto w = f.startWindow();
    const QRect area = w->screen()->availableGeometry();
    QCOMPARE(w->frameGeometry().bottomRight(), area.bottomRight());

    // Moved away while hidden, it comes back to the corner.
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    w->move(10, 10);
    f.tray->activate(Activation::DoubleClick);
    QCOMPARE(w->frameGeometry().bottomRight(), area.bottomRight());
}

void TrayWindowTest::iconFollowsTrayHostAndKeepsWindowReachable()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto w = f.startWindow();
    QVERIFY(f.tray->shown);
    QCOMPARE(f.tray->tip, QStringLiteral("Vistrel"));
    // The host is followed by its events: no timer keeps the program awake.
    QVERIFY(!w->findChild<QTimer*>(QStringLiteral("shellInf")));
    w->findChild<QPushButton*>(QStringLiteral("btnHide"))->click();
    QVERIFY(!w->isVisible());

    // The tray goes away while the window is hidden: the window waits in the task list.
    f.tray->setHost(false);
    QVERIFY(!f.tray->shown);
    QVERIFY(w->isVisible());
    QVERIFY(w->isMinimized());
    // A new tray gets the icon, and its double-click brings the window back.
    const int adds = f.tray->adds;
    f.tray->setHost(true);
    QVERIFY(f.tray->adds > adds);
    QVERIFY(f.tray->shown);
    f.tray->activate(Activation::DoubleClick);
    QVERIFY(!w->isMinimized());

    // Once the icon was taken away (as the window unloads), a new tray gets none.
    trayOf(*w).Update(false);
    QVERIFY(!f.tray->shown);
    f.tray->setHost(false);
    f.tray->setHost(true);
    QVERIFY(!f.tray->shown);
}

void TrayWindowTest::knobDragFollowsMouseAndReleaseLimits_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("heldAlpha");
    QTest::addColumn<QString>("released");
    QTest::addColumn<int>("releasedAlpha");
    QTest::addColumn<int>("releasedKnob");
    // From 75 % (knob at L + 750): fully left, fully right, a little to the left, below 29.
    QTest::newRow("fully left") << -200 << "0" << 0 << "29" << 73 << 3600 + 290;
    QTest::newRow("fully right") << 200 << "100" << 255 << "100" << 255 << 3600 + 1000;
    // Each change of the value snaps the knob to its whole percent, so a hand's drag loses the
    // fraction at each step: 10 pixels to the left end at 59 %, not 60 %.
    QTest::newRow("a little left") << -10 << "59" << 150 << "59" << 150 << 3600 + 590;
    QTest::newRow("to 25 %") << -33 << "25" << 63 << "29" << 73 << 3600 + 290;
}

void TrayWindowTest::knobDragFollowsMouseAndReleaseLimits()
{
    QFETCH(int, dx);
    QFETCH(QString, held);
    QFETCH(int, heldAlpha);
    QFETCH(QString, released);
    QFETCH(int, releasedAlpha);
    QFETCH(int, releasedKnob);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto w = f.startWindow();
    QLabel* imgVS = knob(w.get());
    const QImage rest = imgVS->pixmap().toImage();

    drag(imgVS, dx, false);
    QVERIFY(w->visibility().dragging());
    QVERIFY(imgVS->pixmap().toImage() != rest);
    QCOMPARE(txtTrans(w.get())->text(), held);
    QCOMPARE(imgVS->toolTip(), QStringLiteral("Visibility ") + held + QLatin1Char('%'));
    QCOMPARE(w->visibility().alpha(), heldAlpha);
    QCOMPARE(w->windowOpacity(), heldAlpha / 255.0);
    QCOMPARE(stored(f, "Visibility"), held.toStdString());

    mouse(imgVS, QEvent::MouseButtonRelease, 8);
    QVERIFY(!w->visibility().dragging());
    QCOMPARE(imgVS->pixmap().toImage(), rest);
    QCOMPARE(txtTrans(w.get())->text(), released);
    QCOMPARE(w->visibility().alpha(), releasedAlpha);
    QCOMPARE(w->windowOpacity(), releasedAlpha / 255.0);
    QCOMPARE(w->visibility().knobLeft(), releasedKnob);
    QCOMPARE(imgVS->x(), knobPixel(releasedKnob));
    QCOMPARE(stored(f, "Visibility"), released.toStdString());
    // The tooltip and what assistive technology reads name the value the knob settled at.
    QCOMPARE(imgVS->toolTip(), QStringLiteral("Visibility ") + released + QLatin1Char('%'));
    QCOMPARE(QAccessible::queryAccessibleInterface(imgVS)->text(QAccessible::Description), imgVS->toolTip());
}

void TrayWindowTest::storedValueSnapsKnobAndNamesItInTooltip()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    f.writeSettings({QStringLiteral("Visibility=50.5")});
    auto w = f.startWindow();
    QLabel* imgVS = knob(w.get());
    QCOMPARE(w->visibility().alpha(), 128);
    QCOMPARE(w->visibility().knobLeft(), 3600 + 500);
    // A move over the knob without a button names the value the knob stands for, and sets it.
    mouse(imgVS, QEvent::MouseMove, 8);
    QVERIFY(!w->visibility().dragging());
    QCOMPARE(imgVS->toolTip(), QStringLiteral("Visibility 50%"));
    QCOMPARE(txtTrans(w.get())->text(), QStringLiteral("50"));
    QCOMPARE(w->visibility().knobLeft(), 3600 + 500);
}

void TrayWindowTest::dragBeforeFirstChangeRuleWritesNothing()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    RecordingMain w(f.makeCore(), f.services);
    QLabel* imgVS = knob(&w);
    QVERIFY(!w.visibility().knobInSync());
    drag(imgVS, 40, false);
    QCOMPARE(w.visibility().knobLeft(), 3600 + 600);
    QCOMPARE(imgVS->toolTip(), QStringLiteral("Visibility 60%"));
    QVERIFY(txtTrans(&w)->text().isEmpty());
    QCOMPARE(w.visibility().alpha(), 0);
    mouse(imgVS, QEvent::MouseButtonRelease, 8);
    // The release applies its limit through the change rule, the first one to run.
    QCOMPARE(txtTrans(&w)->text(), QStringLiteral("29"));
    QVERIFY(w.visibility().knobInSync());
}

void TrayWindowTest::dragWithReadOnlySettingsStillWorks()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto w = f.startWindow();
    const QString settings = f.file(QStringLiteral("Settings.ini"));
    const QByteArray before = f.readBytes(QStringLiteral("Settings.ini"));
    QVERIFY(before.contains("Visibility=75"));
    QVERIFY(QFile::setPermissions(settings, QFile::ReadOwner | QFile::ReadGroup));
    drag(knob(w.get()), -30);
    QCOMPARE(txtTrans(w.get())->text(), QStringLiteral("30"));
    QCOMPARE(w->windowOpacity(), 76 / 255.0);
    w->core().finishWork();
    QCOMPARE(f.readBytes(QStringLiteral("Settings.ini")), before);
    // The settings that could not be saved are told once for the whole drag, with the reason, and
    // kept for the next save.
    VERIFY_BOXES(f.prompter->boxes, {.parts = {QStringLiteral("read-only")}});
    QCOMPARE(w->core().settings().read("Visibility", ""), std::string("30"));
    QVERIFY(w->core().settings().unsaved());
}

QTEST_MAIN(TrayWindowTest)
#include "TrayWindowTest.moc"
