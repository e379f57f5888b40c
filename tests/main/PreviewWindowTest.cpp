/*
 * Checks that the main window writes Preview.html for the selected library entry and the chosen
 * position, and points its PreviewView at that file. Each test builds a PreviewWindow, which
 * writes a library and settings into the fixture folder before the core and window are made, then
 * starts the window. Helpers find the list, the position box and the preview by object name. Tests
 * drive the window with mouse clicks, key presses or directly emitted signals. They then compare
 * the page bytes with buildPreviewPage for the expected path and position index, and check the
 * view's location or count its navigated signals.
 */
#include "MainWindowFixture.h"
#include "common/PreviewPage.h"
#include "main/window/PreviewView.h"
#include "main/window/WallListView.h"

#include <QComboBox>
#include <QFileInfo>
#include <QtTest>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Location the preview shows when no list entry is selected.
const QString kBlank = QStringLiteral("about:blank");

// The window with its real preview routine, started on a library of pictures under /Pics.
struct PreviewWindow
{
    MainWindowFixture fixture;
    std::unique_ptr<frmMain> window;

    // Defaults are no settings and three entries, which the tests expect as /Pics/n1.jpg to
    // /Pics/n3.jpg in rows 0 to 2. Both files are written before the window is made, so the core
    // starts from them.
    explicit PreviewWindow(const QStringList& settings = {}, int entries = 3)
    {
        fixture.writeLibrary(numberedEntries(entries));
        fixture.writeSettings(settings);
        window = std::make_unique<frmMain>(fixture.makeCore(), fixture.services);
        fixture.withTray(*window);
        window->start();
    }

    QString pageFile() const { return fixture.file(QStringLiteral("Preview.html")); }
    QByteArray page() const { return fixture.readBytes(QStringLiteral("Preview.html")); }
    // These lookups go by object name and yield null if a control is renamed.
    PreviewView* previewH() const { return window->findChild<PreviewView*>(QStringLiteral("previewH")); }
    WallListView* list() const { return window->findChild<WallListView*>(QStringLiteral("WallList")); }
    QComboBox* positions() const { return window->findChild<QComboBox*>(QStringLiteral("cboPosition")); }

    // Clicks the centre of the row's rectangle in the viewport, so the selection change and
    // refresh go through the list's own mouse handling rather than a direct selection call.
    void clickRow(int row) const
    {
        const QRect item = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, item.center());
    }
};

// The page the window is expected to write. `position` is the combo index, so an unrecognised
// stored position gives -1.
QByteArray expectedPage(const std::string& path, int position)
{
    return QByteArray::fromStdString(buildPreviewPage(path, position));
}

} // namespace

class PreviewWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Each slot with a _data twin runs once per row added there.
    void clickWritesThePageOfTheStoredPath_data();
    void clickWritesThePageOfTheStoredPath();
    void keyReleaseRefreshesLikeAClick();
    void positionClickRewritesThePage();
    void nothingIsBuiltWhileMinimized();
    void noSelectionShowsTheBlankPage();
    void readOnlyPageStaysAndIsShownAgain();
};

// The stored wPosition text picks the combo index: Center 0, Tile 1, Stretch 2, and text matching
// no item leaves the box at -1.
void PreviewWindowTest::clickWritesThePageOfTheStoredPath_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("index");
    QTest::newRow("centre") << QStringLiteral("Center") << 0;
    QTest::newRow("tile") << QStringLiteral("Tile") << 1;
    QTest::newRow("stretch") << QStringLiteral("Stretch") << 2;
    QTest::newRow("no position") << QStringLiteral("Nowhere") << -1;
}

void PreviewWindowTest::clickWritesThePageOfTheStoredPath()
{
    QFETCH(QString, position);
    QFETCH(int, index);
    PreviewWindow w({QStringLiteral("wPosition=") + position});
    QCOMPARE(w.positions()->currentIndex(), index);
    w.clickRow(1);
    QCOMPARE(w.list()->selectedRow(), 1);
    // The stored path, in its own letter case, not the lower-case key.
    QCOMPARE(w.page(), expectedPage("/Pics/n2.jpg", index));
    // After writing, the preview navigates to the file on disk, not to inline content.
    QCOMPARE(w.previewH()->location(), w.pageFile());
}

void PreviewWindowTest::keyReleaseRefreshesLikeAClick()
{
    PreviewWindow w({QStringLiteral("wPosition=Stretch")});
    w.clickRow(0);
    QCOMPARE(w.page(), expectedPage("/Pics/n1.jpg", 2));
    // The key press is sent to the list widget, which needs focus for the selection to move.
    w.list()->setFocus();
    // Down moves the selection from row 0 to row 1. The refresh on key release then writes n2's
    // page with the Stretch index 2.
    QTest::keyClick(w.list(), Qt::Key_Down);
    QCOMPARE(w.list()->selectedRow(), 1);
    QCOMPARE(w.page(), expectedPage("/Pics/n2.jpg", 2));
    QCOMPARE(w.previewH()->location(), w.pageFile());
}

void PreviewWindowTest::positionClickRewritesThePage()
{
    PreviewWindow w({QStringLiteral("wPosition=Center")});
    w.clickRow(2);
    QCOMPARE(w.page(), expectedPage("/Pics/n3.jpg", 0));
    // Spying starts after the first click, so only navigations caused by the position change are
    // counted.
    QSignalSpy navigations(w.previewH(), &PreviewView::navigated);
    w.positions()->setFocus();
    // Down moves the combo from Center (0) to Tile (1), which rewrites the page for the
    // still-selected n3 with index 1.
    QTest::keyClick(w.positions(), Qt::Key_Down);
    QCOMPARE(w.positions()->currentIndex(), 1);
    QCOMPARE(w.page(), expectedPage("/Pics/n3.jpg", 1));
    QCOMPARE(navigations.size(), 1);
    QCOMPARE(navigations.at(0).at(0).toString(), w.pageFile());
}

void PreviewWindowTest::nothingIsBuiltWhileMinimized()
{
    PreviewWindow w({QStringLiteral("wPosition=Tile")});
    w.clickRow(0);
    const QByteArray before = w.page();
    // Minimizing is set through the window state, not a click on a title bar button.
    w.window->setWindowState(w.window->windowState() | Qt::WindowMinimized);
    QVERIFY(w.window->isMinimized());
    QSignalSpy navigations(w.previewH(), &PreviewView::navigated);
    // With the window minimized, every trigger is fired directly. That covers the row change, the
    // list's click and key-release signals, and the combo's activated signal. None of them may
    // rewrite the page or navigate.
    w.list()->selectRow(2);
    emit w.list()->listClicked();
    emit w.list()->listKeyReleased();
    w.positions()->setCurrentIndex(2);
    emit w.positions()->activated(2);
    QCOMPARE(w.page(), before);
    QCOMPARE(navigations.size(), 0);
}

void PreviewWindowTest::noSelectionShowsTheBlankPage()
{
    PreviewWindow w({QStringLiteral("wPosition=Center")});
    w.clickRow(0);
    const QByteArray before = w.page();
    // With no selection, a list click shows the blank page but leaves the previously written file
    // in place.
    w.list()->clearSelection();
    emit w.list()->listClicked();
    QCOMPARE(w.previewH()->location(), kBlank);
    QCOMPARE(w.page(), before);

    // With no entry selected, the position list still writes a page, with an empty reference.
    emit w.positions()->activated(w.positions()->currentIndex());
    // Center is index 0, and the path is the empty string because no entry is selected.
    QCOMPARE(w.page(), expectedPage("", 0));
    QCOMPARE(w.previewH()->location(), w.pageFile());
}

void PreviewWindowTest::readOnlyPageStaysAndIsShownAgain()
{
    PreviewWindow w({QStringLiteral("wPosition=Stretch")});
    w.clickRow(0);
    const QByteArray old = w.page();
    // The page file is made read-only, so writing the page for row 1 cannot replace it. The window
    // still navigates once to the file, which keeps n1's old bytes.
    QVERIFY(QFile::setPermissions(w.pageFile(), QFile::ReadOwner | QFile::ReadGroup));
    QSignalSpy navigations(w.previewH(), &PreviewView::navigated);
    w.clickRow(1);
    QCOMPARE(w.page(), old);
    QCOMPARE(navigations.size(), 1);
    QCOMPARE(w.previewH()->location(), w.pageFile());
}

QTEST_MAIN(PreviewWindowTest)
#include "PreviewWindowTest.moc"
