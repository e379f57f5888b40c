// Every window and dialog of the four programs as assistive technology sees it, through Qt's
// accessibility tree: interactive controls are named and take focus, custom-drawn views say what
// they are, and slider-like controls expose their value.

#include "MainWindowFixture.h"
#include "library_manager/frmLibrary.h"
#include "main/settings/dlgSettings.h"
#include "main/window/AboutDlg.h"
#include "main/window/WallListView.h"
#include "readme/frmHlp.h"
#include "tests/fakes/FakeLibraryDialogs.h"
#include "tests/support/Wait.h"
#include "warning/WarningLauncher.h"
#include "warning/frmwarning.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Roles counted as controls a user operates. collectFaults holds each of them to a name or a label
// and to taking focus, and isCustomView leaves them out of its check. List, Tree and Table are
// here so that the view itself is checked, even though its rows are not walked.
bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::Link:
    case QAccessible::PageTabList:
        return true;
    default:
        return false;
    }
}

// SpinBox counts as a range control along with Slider and Dial, so collectFaults asks it for a
// value interface too. Only the Slider role, though, is recorded in the sliders list that the test
// compares against.
bool isSliderLike(QAccessible::Role role)
{
    return role == QAccessible::Slider || role == QAccessible::Dial || role == QAccessible::SpinBox;
}

// A widget of the program's own class that is no standard control draws itself.
bool isCustomView(const QAccessibleInterface* iface)
{
    // The interface must wrap a widget that is not a top-level window and whose class name does
    // not begin with 'Q'. For example, WallListView passes the name test and QLabel fails it.
    // Interactive roles are left out because the name-and-focus rule already covers them.
    const QObject* object = iface->object();
    return object && object->isWidgetType() && !static_cast<const QWidget*>(object)->isWindow() &&
           !QByteArray(object->metaObject()->className()).startsWith('Q') && !isInteractive(iface->role());
}

// Builds the subject of a fault message from the class name ("item" when no object is wrapped),
// the object name in quotes and the role in hex. For example, a QPushButton named btnApply with
// role PushButton (0x2B) gives QPushButton "btnApply" (2b).
QString describe(const QAccessibleInterface* iface)
{
    const QObject* object = iface->object();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"),
             object ? object->objectName() : QString(), QString::number(int(iface->role()), 16));
}

// A label tied to the control as its buddy. A group box's title counts as a label too for Qt,
// but it names the group, not the control.
bool hasLabel(QAccessibleInterface* iface)
{
    // relations(Label) returns pairs of a related interface and its relation flags. Only a related
    // interface whose object is a QLabel counts, so a group box's title never stands in for a
    // control's name.
    const auto labels = iface->relations(QAccessible::Label);
    return std::any_of(labels.begin(), labels.end(), [](const auto& relation) {
        return relation.first && qobject_cast<QLabel*>(relation.first->object());
    });
}

// Walks the tree under `iface`; item views' rows and cells are the views' business, not walked.
void collectFaults(QAccessibleInterface* iface, QStringList& faults, QStringList& seen, QStringList& sliders)
{
    // A null, invalid or invisible interface ends the walk of that branch. Hidden controls
    // therefore neither raise faults nor count as seen.
    if (!iface || !iface->isValid() || iface->state().invisible) {
        return;
    }
    const QAccessible::Role role = iface->role();
    const QObject* object = iface->object();
    if (object) {
        // Every object reached is recorded, even one with an empty name, so the test can confirm
        // that the walk actually got to the controls it expects.
        seen << object->objectName();
    }
    // A combo box's name falls back to its current value, which names nothing: it needs its own.
    const bool named = (role == QAccessible::ComboBox && object && object->isWidgetType()
                            ? !static_cast<const QWidget*>(object)->accessibleName().isEmpty()
                            : !iface->text(QAccessible::Name).trimmed().isEmpty()) ||
                       hasLabel(iface);
    // The name and focus rules apply only to interactive roles backed by a real widget. Sub-items
    // that wrap no object are not held to them.
    if (isInteractive(role) && object && object->isWidgetType()) {
        if (!named) {
            faults << describe(iface) + QStringLiteral(": no name and no label");
        }
        // Only Qt::NoFocus is reported. Any other policy passes, including one that takes focus by
        // click alone.
        if (static_cast<const QWidget*>(object)->focusPolicy() == Qt::NoFocus) {
            faults << describe(iface) + QStringLiteral(": cannot take focus");
        }
    }
    // A custom view passes with either a name or a description. Unlike the check for controls, a
    // name made only of spaces counts here, and a buddy label does not.
    if (isCustomView(iface) && iface->text(QAccessible::Name).isEmpty() &&
        iface->text(QAccessible::Description).isEmpty()) {
        faults << describe(iface) + QStringLiteral(": custom view with no name and no description");
    }
    // Without a value interface, assistive technology cannot read where a range control stands.
    if (isSliderLike(role) && !iface->valueInterface()) {
        faults << describe(iface) + QStringLiteral(": slider without a value");
    }
    // Only the Slider role enters the list. A Dial or SpinBox placed in a row's sliders column
    // would fail that row even when it exposes a value.
    if (role == QAccessible::Slider && iface->valueInterface() && object) {
        sliders << object->objectName();
    }
    // The view itself has been checked above. Its rows and cells are not walked, so their names
    // never reach seen.
    if (role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table) {
        return;
    }
    // child(i) may return null. The guard at the top of the next call handles that.
    for (int i = 0; i < iface->childCount(); ++i) {
        collectFaults(iface->child(i), faults, seen, sliders);
    }
}

// What one walk gathers: fault messages, the names of every object reached, and the names of
// sliders that expose a value.
struct Inspection
{
    QStringList faults;
    QStringList seen;
    QStringList sliders;
};

// The walk starts at the window's own interface, so the window's object name is the first entry of
// seen.
Inspection inspect(QWidget* window)
{
    Inspection result;
    collectFaults(QAccessible::queryAccessibleInterface(window), result.faults, result.seen, result.sliders);
    return result;
}

// Opens a modal dialog of the main window with `item` and inspects it while it is shown.
template <typename Dialog> Inspection inspectModal(frmMain& window, const char* item)
{
    Inspection result;
    // ran stays false unless the queued callback finds a Dialog child while trigger() is still
    // running.
    bool ran = false;
    // The dialog runs its own modal loop inside trigger(), so the inspection must be queued first.
    // This zero-delay timer fires from within that loop while the dialog is shown, and its
    // reject() ends the loop so that trigger() returns.
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<Dialog*>();
        if (!dialog) {
            return;
        }
        ran = true;
        result = inspect(dialog);
        dialog->reject();
    });
    window.findChild<QAction*>(QString::fromLatin1(item))->trigger();
    if (!ran) {
        result.faults << QStringLiteral("the dialog did not open");
    }
    // Carries out deferred deletions now, so objects that were scheduled with deleteLater while
    // the dialog ran are destroyed before the caller goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

using Inspector = std::function<Inspection()>;

// The letter after the single '&' of a caption, or nothing.
QChar mnemonicOf(const QString& caption)
{
    // Each "&&" stands for a literal ampersand and is swapped for two placeholder characters of
    // the same length, so an index found in the copy points to the same place in the original. For
    // example, "Save && &Quit" becomes "Save __ &Quit", '&' is found at index 8, and the letter is
    // 'q'.
    const qsizetype at = QString(caption).replace(QStringLiteral("&&"), QStringLiteral("__")).indexOf(QLatin1Char('&'));
    // A trailing '&' with nothing after it gives a null QChar, which counts as no mnemonic. The
    // letter is lowered, so "&Open" and "&open" clash.
    return at >= 0 && at + 1 < caption.size() ? caption.at(at + 1).toLower() : QChar();
}

// Captions without a mnemonic, and mnemonics given twice within one group of captions.
void checkMnemonics(const QString& group, const QStringList& captions, QStringList& faults)
{
    // Maps each letter to the first caption that took it. With "&Open" then "&Options", the second
    // is reported as sharing with "&Open", and "&Open" keeps the letter.
    QHash<QChar, QString> taken;
    for (const QString& caption : captions) {
        const QChar letter = mnemonicOf(caption);
        if (letter.isNull()) {
            faults << group + QStringLiteral(": \"") + caption + QStringLiteral("\" has no mnemonic");
        } else if (taken.contains(letter)) {
            faults << group + QStringLiteral(": \"") + caption + QStringLiteral("\" and \"") + taken.value(letter) +
                          QStringLiteral("\" share one");
        } else {
            taken.insert(letter, caption);
        }
    }
}

// Every button and menu bar title of a window against each other, and every menu's items.
QStringList mnemonicFaults(QWidget* window)
{
    QStringList faults;
    QStringList windowCaptions;
    // Only buttons that are visible within the window and have text take part. Buttons without a
    // caption are not checked.
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(window) && !button->text().isEmpty()) {
            windowCaptions << button->text();
        }
    }
    // In a main window, the menu titles join the buttons in one group, since both answer to Alt
    // and a letter there. Each menu's items form their own group, named by the menu's title.
    if (const auto* main = qobject_cast<QMainWindow*>(window)) {
        for (QAction* menuAction : main->menuBar()->actions()) {
            windowCaptions << menuAction->text();
            QStringList items;
            // Each action on the menu bar is expected to carry a menu. Separators are skipped so
            // that they are not reported as captions without a mnemonic.
            for (const QAction* item : menuAction->menu()->actions()) {
                if (!item->isSeparator()) {
                    items << item->text();
                }
            }
            checkMnemonics(menuAction->text(), items, faults);
        }
    }
    checkMnemonics(window->objectName(), windowCaptions, faults);
    // The tray's menu and its submenu, each on its own.
    if (const auto* tray = window->findChild<QMenu*>(QStringLiteral("mnuTray"))) {
        QStringList items;
        for (const QAction* item : tray->actions()) {
            if (item->isSeparator()) {
                continue;
            }
            items << item->text();
            if (item->menu()) {
                QStringList subItems;
                // Each submenu is a group of its own, named by its item's caption, apart from the
                // tray menu's top level.
                for (const QAction* subItem : item->menu()->actions()) {
                    subItems << subItem->text();
                }
                checkMnemonics(item->text(), subItems, faults);
            }
        }
        checkMnemonics(tray->objectName(), items, faults);
    }
    return faults;
}

// A caption's width without its mnemonic marker.
int captionWidth(const QWidget* widget, const QString& caption)
{
    QString shown = caption;
    // Turns "&&" into a placeholder, removes the remaining '&' markers, then puts the literal
    // ampersands back. "Save && &Quit" is measured as "Save & Quit", in the widget's own font, so
    // a larger application font gives larger widths.
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return widget->fontMetrics().horizontalAdvance(shown);
}

// What a scroll area holds is brought into view by scrolling.
bool insideScrollArea(const QWidget* widget, const QWidget* window)
{
    // Climbs the parents up to, but not including, the window. Any QScrollArea on the way exempts
    // the widget from the edge check.
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget()) {
        if (qobject_cast<const QScrollArea*>(parent)) {
            return true;
        }
    }
    return false;
}

// Where `window` leaves its screen's free area, or a control past the window's edge or with its
// caption cut.
QStringList placementFaults(QWidget* window)
{
    QStringList faults;
    // The available geometry excludes areas the desktop reserves. The frame geometry includes the
    // window's decorations, so the title bar must fit as well.
    const QRect area = window->screen()->availableGeometry();
    if (!area.contains(window->frameGeometry())) {
        faults << QStringLiteral("%1: frame %2,%3 %4x%5 outside the free area %6,%7 %8x%9")
                      .arg(window->objectName())
                      .arg(window->frameGeometry().x())
                      .arg(window->frameGeometry().y())
                      .arg(window->frameGeometry().width())
                      .arg(window->frameGeometry().height())
                      .arg(area.x())
                      .arg(area.y())
                      .arg(area.width())
                      .arg(area.height());
    }
    // findChildren searches all descendants, so nested controls are checked too. Widgets hidden
    // within the window, and child widgets that are windows of their own, are skipped.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->isWindow()) {
            continue;
        }
        // Rules and panels may run past the edge as drawn; controls and captions may not.
        const auto* label = qobject_cast<QLabel*>(widget);
        // A widget is checked only if it can take focus or is a label with text.
        if (widget->focusPolicy() == Qt::NoFocus && !(label && !label->text().isEmpty())) {
            continue;
        }
        // mapTo gives the widget's origin in window coordinates. Together with its size, that
        // makes the rectangle compared with the window's own.
        const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!insideScrollArea(widget, window) && !window->rect().contains(place)) {
            faults << widget->objectName() + QStringLiteral(" reaches past the window's edge");
        }
        int needed = 0;
        // Check boxes and radio buttons draw an indicator beside their caption, so the style's
        // indicator width is added; push buttons get nothing extra. A 60-pixel caption with a
        // 13-pixel indicator needs 73 pixels.
        if (const auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty()) {
            needed = captionWidth(button, button->text());
            if (!qobject_cast<const QPushButton*>(button)) {
                needed += button->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button);
            }
        } else if (label && !label->wordWrap() && !label->text().isEmpty()) {
            needed = captionWidth(label, label->text());
        }
        // Only a need strictly wider than the widget is reported, so an exact fit passes.
        if (needed > widget->width()) {
            faults << QStringLiteral("%1: caption needs %2 pixels, has %3")
                          .arg(widget->objectName())
                          .arg(needed)
                          .arg(widget->width());
        }
    }
    return faults;
}

// A window with what it needs, which lives as long as the window.
using WindowMaker = std::function<std::shared_ptr<QWidget>()>;

// The deleter captures a copy of holder. The window is deleted first, and the holder is released
// only when the deleter itself is destroyed afterwards, so the fixture or fakes outlive the
// window.
template <typename Holder> std::shared_ptr<QWidget> holding(std::shared_ptr<Holder> holder, QWidget* window)
{
    return std::shared_ptr<QWidget>(window, [holder](QWidget* w) { delete w; });
}

// The temporary folder and the fakes that the companion windows take. holding keeps them on the
// heap for as long as the window lives.
struct CompanionFakes
{
    QTemporaryDir folder;
    FakePrompter prompter;
    FakeLibraryDialogs dialogs;
    FakeUrlOpener opener;
};

std::shared_ptr<QWidget> makeMainWindow()
{
    // The library is written before the core is made, and the core's finishWork is called before
    // the window is handed out, so checks see the window after start-up.
    auto f = std::make_shared<MainWindowFixture>();
    f->writeLibrary(numberedEntries(1));
    auto* window = new frmMain(f->makeCore(), f->services);
    f->withTray(*window);
    window->start();
    window->core().finishWork();
    return holding(f, window);
}

std::shared_ptr<QWidget> makeLibraryManager()
{
    auto fakes = std::make_shared<CompanionFakes>();
    // The library file is named inside a fresh temporary folder, which goes away when the fakes
    // are released after the window.
    return holding(fakes, new frmLibrary(std::filesystem::path(fakes->folder.path().toStdString()) / "Library.ostr",
                                         fakes->prompter, fakes->dialogs));
}

std::shared_ptr<QWidget> makeReadMe()
{
    auto fakes = std::make_shared<CompanionFakes>();
    return holding(fakes, new frmHlp(QStringLiteral("Vistrel\nread me\n"), fakes->opener));
}

std::shared_ptr<QWidget> makeWarning()
{
    // Members are built in declaration order, so processes and urls exist before launcher takes
    // them.
    struct WarningFakes
    {
        FakeProcessLauncher processes;
        FakeUrlOpener urls;
        WarningLauncher launcher{processes, urls, "/nonexistent"};
    };
    auto fakes = std::make_shared<WarningFakes>();
    return holding(fakes, new frmwarning(warningPlan("-w"), fakes->launcher));
}

QStringList shownPlacementFaults(QWidget* window)
{
    // When the window is never exposed, a single fault is returned and its placement is not
    // checked.
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        return {window->objectName() + QStringLiteral(" was not shown")};
    }
    return placementFaults(window);
}

// Opens a modal dialog of the main window with `item` and checks its place while it is shown.
template <typename Dialog> QStringList modalPlacementFaults(const char* item)
{
    // The main window lives for the whole function. faults starts with the failure message, so a
    // dialog that is never found leaves that message in place.
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto window = f.startWindow();
    QStringList faults = {QStringLiteral("the dialog did not open")};
    QTimer::singleShot(0, window.get(), [&] {
        if (auto* dialog = window->findChild<Dialog*>()) {
            faults = shownPlacementFaults(dialog);
            dialog->reject();
        }
    });
    window->findChild<QAction*>(QString::fromLatin1(item))->trigger();
    // The main window's own placement is checked as well, once the dialog has closed.
    return faults + placementFaults(window.get());
}

using PlacementCheck = std::function<QStringList()>;

} // namespace

// Registering these std::function types lets them travel in QTest data columns and come back out
// through QFETCH.
Q_DECLARE_METATYPE(Inspector)
Q_DECLARE_METATYPE(PlacementCheck)
Q_DECLARE_METATYPE(WindowMaker)

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowIsUsableWithAssistiveTechnology_data();
    void everyWindowIsUsableWithAssistiveTechnology();
    void previewDescribesThePicture();
    void everyCommandHasItsOwnMnemonic_data();
    void everyCommandHasItsOwnMnemonic();
    void settingsDialogHasItsOwnMnemonics();
    void escapeClosesTheWindow_data();
    void escapeClosesTheWindow();
    void linksOpenFromTheKeyboard();
    void minimizedWindowKeepsItsName();
    void disabledSettingsLookDisabled();
    void everyWindowFitsTheScreen_data();
    void everyWindowFitsTheScreen();
    void everyWindowFollowsTheTextSizeWhileShown_data();
    void everyWindowFollowsTheTextSizeWhileShown();
};

// Runs once before all the tests, so every window in the run is built at the chosen font size.
void AccessibilityTest::initTestCase()
{
    // The user's text size, for the runs that check the windows with a large font.
    bool ok = false;
    const double points = qEnvironmentVariable("VISTREL_TEST_FONT_POINTS").toDouble(&ok);
    if (ok && points > 0) {
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
}

void AccessibilityTest::everyWindowIsUsableWithAssistiveTechnology_data()
{
    QTest::addColumn<Inspector>("inspector");
    // Controls each window must show to the walk: a walk that misses them proves nothing.
    QTest::addColumn<QStringList>("expected");
    // Controls that move along a range, which assistive technology must see as sliders with a value.
    QTest::addColumn<QStringList>("sliders");

    // Each row builds its window on the stack inside the lambda. The window is destroyed when the
    // lambda returns, and by then inspect has copied everything into strings.
    QTest::newRow("main window") << Inspector([] {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(2));
        frmMain window(f.makeCore(), f.services);
        f.withTray(window);
        f.withTray(window);
        window.start();
        window.core().finishWork();
        return inspect(&window);
    })
                                 << QStringList{QStringLiteral("WallList"), QStringLiteral("previewH"),
                                                QStringLiteral("cboPosition"), QStringLiteral("imgVS"),
                                                QStringLiteral("btnApply")}
                                 << QStringList{QStringLiteral("imgVS")};

    // Dialog rows go through inspectModal, which opens the dialog from its menu action and
    // inspects it while its modal loop runs.
    QTest::newRow("settings dialog") << Inspector([] {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(2));
        auto window = f.startWindow();
        return inspectModal<dlgSettings>(*window, "mnuSettings");
    }) << QStringList{QStringLiteral("cboInterval"), QStringLiteral("chkAtChng")}
                                     << QStringList();

    QTest::newRow("about box") << Inspector([] {
        MainWindowFixture f;
        f.writeLibrary(numberedEntries(1));
        auto window = f.startWindow();
        return inspectModal<AboutDlg>(*window, "mnuAbout");
    }) << QStringList{QStringLiteral("AboutDlg"), QStringLiteral("lblEMail"), QStringLiteral("lblProduct")}
                               << QStringList();

    QTest::newRow("library manager") << Inspector([] {
        QTemporaryDir folder;
        FakePrompter prompter;
        FakeLibraryDialogs dialogs;
        frmLibrary window(std::filesystem::path(folder.path().toStdString()) / "Library.ostr", prompter, dialogs);
        window.show();
        return inspect(&window);
    }) << QStringList{QStringLiteral("lvWallList"), QStringLiteral("cmdAddFile"), QStringLiteral("cmdClose")}
                                     << QStringList();

    QTest::newRow("read-me") << Inspector([] {
        FakeUrlOpener opener;
        frmHlp window(QStringLiteral("Vistrel\nread me\n"), opener);
        window.show();
        return inspect(&window);
    })
                             << QStringList{QStringLiteral("Text1"), QStringLiteral("lblEmail"),
                                            QStringLiteral("lblSite"), QStringLiteral("cmdClose")}
                             << QStringList();

    QTest::newRow("warning") << Inspector([] {
        FakeProcessLauncher processes;
        FakeUrlOpener urls;
        WarningLauncher launcher(processes, urls, "/nonexistent");
        frmwarning window(warningPlan("-w"), launcher);
        window.show();
        Inspection result = inspect(&window);
        // Closing hands the plan to the fake launcher, which starts nothing.
        window.close();
        return result;
    }) << QStringList{QStringLiteral("Label1")}
                             << QStringList();
}

void AccessibilityTest::everyWindowIsUsableWithAssistiveTechnology()
{
    // Each row builds, inspects and disposes of its own window inside the inspector.
    QFETCH(Inspector, inspector);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, sliders);
    const Inspection result = inspector();
    // Expected names are checked first, so a walk that stopped early fails on a missing control
    // rather than passing with an empty list of faults.
    for (const QString& name : expected) {
        QVERIFY2(result.seen.contains(name), qPrintable(name + QStringLiteral(" not in the tree")));
    }
    for (const QString& name : sliders) {
        QVERIFY2(result.sliders.contains(name), qPrintable(name + QStringLiteral(" is no slider with a value")));
    }
    QVERIFY2(result.faults.isEmpty(), qPrintable(result.faults.join(QLatin1Char('\n'))));
}

void AccessibilityTest::previewDescribesThePicture()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(2));
    frmMain window(f.makeCore(), f.services);
    f.withTray(window);
    window.start();
    window.core().finishWork();
    auto* preview = window.findChild<QWidget*>(QStringLiteral("previewH"));
    // The same interface is queried again after the selection changes, so its description is read
    // afresh and not cached by the test.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(preview);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Preview"));
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("n1.jpg, Stretch"));

    // selectRow alone is followed by emitting listClicked by hand, standing in for the click a
    // user would make.
    window.wallList()->selectRow(1);
    emit window.wallList()->listClicked();
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("n2.jpg, Stretch"));
}

void AccessibilityTest::everyCommandHasItsOwnMnemonic_data()
{
    QTest::addColumn<WindowMaker>("make");
    // The warning window has no row here, so its captions are not checked for mnemonics.
    QTest::newRow("main window") << WindowMaker(makeMainWindow);
    QTest::newRow("library manager") << WindowMaker(makeLibraryManager);
    QTest::newRow("read-me") << WindowMaker(makeReadMe);
}

// The dialog is checked as a window of its own, so its buttons form one group named after the
// dialog's object name.
void AccessibilityTest::settingsDialogHasItsOwnMnemonics()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto window = f.startWindow();
    QStringList faults = {QStringLiteral("the dialog did not open")};
    // Queued before the dialog opens, as in inspectModal, so the check runs inside the dialog's
    // modal loop.
    QTimer::singleShot(0, window.get(), [&] {
        if (auto* dialog = window->findChild<dlgSettings*>()) {
            faults = mnemonicFaults(dialog);
            dialog->reject();
        }
    });
    window->findChild<QAction*>(QStringLiteral("mnuSettings"))->trigger();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void AccessibilityTest::everyCommandHasItsOwnMnemonic()
{
    QFETCH(WindowMaker, make);
    // The shared pointer keeps the fakes alive until the window goes.
    const std::shared_ptr<QWidget> window = make();
    const QStringList faults = mnemonicFaults(window.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void AccessibilityTest::escapeClosesTheWindow_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("library manager") << WindowMaker(makeLibraryManager);
    QTest::newRow("read-me") << WindowMaker(makeReadMe);
}

void AccessibilityTest::escapeClosesTheWindow()
{
    QFETCH(WindowMaker, make);
    const std::shared_ptr<QWidget> window = make();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Escape goes to the focus widget, or to the window when nothing has focus, as a user's
    // keypress would. QTRY_VERIFY keeps polling until the window hides or time runs out.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
}

void AccessibilityTest::linksOpenFromTheKeyboard()
{
    // The read-me: Tab from the text reaches each link in turn, Enter and Space open them.
    FakeUrlOpener opener;
    frmHlp readme(QStringLiteral("Vistrel\nread me\n"), opener);
    readme.show();
    QVERIFY(QTest::qWaitForWindowExposed(&readme));
    readme.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&readme));
    readme.findChild<QWidget*>(QStringLiteral("Text1"))->setFocus();
    // Tab from the text must land on the email link first, then on the site link.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("lblEmail"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("lblSite"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The fake opener records each address it is asked to open, in order, so the order of the keys
    // shows in the list.
    QCOMPARE(opener.opened, (std::vector<QString>{QStringLiteral("mailto:vistrel@example.org"),
                                                  QStringLiteral("http://www.example.org/vistrel/help")}));
    // Assistive technology presses the link as a link.
    QAccessibleInterface* link =
        QAccessible::queryAccessibleInterface(readme.findChild<QWidget*>(QStringLiteral("lblSite")));
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("www.example.org/vistrel/help"));
    // Pressing through the accessibility action must open the link a third time.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(opener.opened.size(), std::size_t{3});

    // The About box: the OK button has the focus; Tab goes round to the product's link.
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto window = f.startWindow();
    QStringList order;
    // Queued before the About box opens, so the keys are sent while its modal loop runs.
    QTimer::singleShot(0, window.get(), [&] {
        if (auto* about = window->findChild<AboutDlg*>()) {
            about->activateWindow();
            if (!QTest::qWaitForWindowActive(about)) {
                order << QStringLiteral("not active");
            }
            order << (about->focusWidget() ? about->focusWidget()->objectName() : QString());
            // Three Tabs from OK must go to the product link, then the email link, then back to
            // OK. Enter on the email link opens it, so exactly one address is recorded.
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(about->focusWidget(), Qt::Key_Tab);
                order << about->focusWidget()->objectName();
                if (order.last() == QStringLiteral("lblEMail")) {
                    QTest::keyClick(about->focusWidget(), Qt::Key_Enter);
                }
            }
            about->reject();
        }
    });
    window->findChild<QAction*>(QStringLiteral("mnuAbout"))->trigger();
    QCOMPARE(order, (QStringList{QStringLiteral("OKButton"), QStringLiteral("lblProduct"), QStringLiteral("lblEMail"),
                                 QStringLiteral("OKButton")}));
    // f.opener belongs to the fixture and is apart from the read-me's opener, so it holds only the
    // About box's opening.
    QCOMPARE(f.opener->opened, std::vector<QString>{QStringLiteral("mailto:vistrel@example.org")});
}

void AccessibilityTest::minimizedWindowKeepsItsName()
{
    const std::shared_ptr<QWidget> window = makeMainWindow();
    // The name is read once before minimizing and once after, through the same interface.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window.get());
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Vistrel"));
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Vistrel"));
}

void AccessibilityTest::disabledSettingsLookDisabled()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(1));
    auto window = f.startWindow();
    QStringList faults = {QStringLiteral("the dialog did not open")};
    QTimer::singleShot(0, window.get(), [&] {
        auto* dialog = window->findChild<dlgSettings*>();
        if (!dialog) {
            return;
        }
        faults.clear();
        const QColor maroon(128, 0, 0);
        for (auto* button : dialog->findChildren<QAbstractButton*>()) {
            const QPalette palette = button->palette();
            // Push buttons are skipped. Only the other buttons, such as check boxes and radio
            // buttons, are held to the maroon rule.
            if (qobject_cast<QPushButton*>(button)) {
                continue;
            }
            // Enabled, the captions are maroon; disabled, they take the style's greyed colour.
            if (palette.color(QPalette::Active, QPalette::WindowText) != maroon) {
                faults << button->objectName() + QStringLiteral(" is not maroon");
            }
            // The disabled colour is checked for both window text and button text, since a style
            // may draw the caption with either.
            if (palette.color(QPalette::Disabled, QPalette::WindowText) == maroon ||
                palette.color(QPalette::Disabled, QPalette::ButtonText) == maroon) {
                faults << button->objectName() + QStringLiteral(" looks enabled when disabled");
            }
        }
        dialog->reject();
    });
    window->findChild<QAction*>(QStringLiteral("mnuSettings"))->trigger();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void AccessibilityTest::everyWindowFitsTheScreen_data()
{
    QTest::addColumn<PlacementCheck>("check");
    // Wraps a maker so that the check makes the window, shows it and checks it. The window is
    // destroyed when the check returns.
    const auto shown = [](WindowMaker make) {
        return PlacementCheck([make] {
            const std::shared_ptr<QWidget> window = make();
            return shownPlacementFaults(window.get());
        });
    };
    QTest::newRow("main window") << shown(makeMainWindow);
    // Dialogs are checked while open through modalPlacementFaults, which also checks the main
    // window that opened them.
    QTest::newRow("settings dialog") << PlacementCheck([] { return modalPlacementFaults<dlgSettings>("mnuSettings"); });
    QTest::newRow("about box") << PlacementCheck([] { return modalPlacementFaults<AboutDlg>("mnuAbout"); });
    QTest::newRow("library manager") << shown(makeLibraryManager);
    QTest::newRow("read-me") << shown(makeReadMe);
    QTest::newRow("warning") << shown(makeWarning);
}

// Run at the usual size, at twice the scale and with a large font (see CMakeLists.txt): every
// window's frame lies in the screen's free area, and no control is cut.
void AccessibilityTest::everyWindowFitsTheScreen()
{
    QFETCH(PlacementCheck, check);
    const QStringList faults = check();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void AccessibilityTest::everyWindowFollowsTheTextSizeWhileShown_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("main window") << WindowMaker(makeMainWindow);
    QTest::newRow("library manager") << WindowMaker(makeLibraryManager);
    QTest::newRow("read-me") << WindowMaker(makeReadMe);
    QTest::newRow("warning") << WindowMaker(makeWarning);
}

// The user makes the text larger, then smaller again, while the window is shown (the desktop's
// settings change the application's font): the window lays itself out again each time, as one
// made at that size would be, with no caption cut.
void AccessibilityTest::everyWindowFollowsTheTextSizeWhileShown()
{
    QFETCH(WindowMaker, make);
    // The usual font is taken before anything changes, so that it can be restored.
    const QFont usual = QApplication::font();
    const std::shared_ptr<QWidget> window = make();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QSize usualSize = window->size();
    QFont large = usual;
    // Text at 1.6 times the size: for example, 10 points becomes 16.
    large.setPointSizeF(usual.pointSizeF() * 1.6);
    QApplication::setFont(large);
    QSize madeLarge;
    {
        // A window made under the large font gives the reference size. It sits in its own block so
        // that it is destroyed before the wait.
        const std::shared_ptr<QWidget> fresh = make();
        fresh->show();
        QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
        madeLarge = fresh->size();
    }
    // A window made before it is shown reckons with an estimate of its frame; a shown one knows it,
    // and may take the pixels of the estimate (a title bar) more of the screen.
    const auto nearly = [](const QSize& a, const QSize& b) {
        // Sizes count as equal within 40 pixels in each direction.
        return std::abs(a.width() - b.width()) <= 40 && std::abs(a.height() - b.height()) <= 40;
    };
    // The size and the placement must both hold at the same moment for grown to become true.
    const bool grown =
        waitUntil([&] { return nearly(window->size(), madeLarge) && placementFaults(window.get()).isEmpty(); }, 10000);
    // Faults and size are read before the font is restored, because restoring lays the window out
    // again and the message must describe the large state.
    const QStringList faults = placementFaults(window.get());
    const QSize grownSize = window->size();
    // The font is restored before QVERIFY2, which returns on failure, so later rows still start
    // with the usual font.
    QApplication::setFont(usual);
    QVERIFY2(grown, qPrintable(QStringLiteral("%1x%2 where one made at the large text is %3x%4; %5")
                                   .arg(grownSize.width())
                                   .arg(grownSize.height())
                                   .arg(madeLarge.width())
                                   .arg(madeLarge.height())
                                   .arg(faults.join(QStringLiteral("; ")))));
    // After the font is restored, the window must come back near the size it had at first.
    QVERIFY2(waitUntil([&] { return nearly(window->size(), usualSize); }, 10000),
             qPrintable(QStringLiteral("%1x%2 back at the usual text, was %3x%4")
                            .arg(window->size().width())
                            .arg(window->size().height())
                            .arg(usualSize.width())
                            .arg(usualSize.height())));
    // placementFaults is called a second time to build the message, so the text reflects the
    // window as it is when the check fails.
    QVERIFY2(placementFaults(window.get()).isEmpty(),
             qPrintable(placementFaults(window.get()).join(QLatin1Char('\n'))));
}

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
