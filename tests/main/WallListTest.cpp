/*
 * Drives the main window and its picture library model through MainWindowFixture: each test writes
 * a library file, and often a settings file, into the fixture's folder, starts the window, then
 * checks the list view, the model rows and the window's preview and apply counters. Rows are keyed
 * by the lower-cased path, so an entry whose key repeats an earlier one is dropped, and rowOfKey
 * needs the lower-cased form. Some tests use PictureLibrary on its own under
 * QAbstractItemModelTester, one checks the dlgWait box, and the last table loads damaged library
 * files from the test data folder.
 */
#include "MainWindowFixture.h"
#include "common/TextCase.h"
#include "main/core/PictureLibrary.h"
#include "main/window/PreviewView.h"
#include "main/window/WallListView.h"
#include "main/window/dlgWait.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QHeaderView>
#include <QtTest>

using namespace vistrel;
using namespace vistrel::test;

// Each private slot runs as one QtTest test; a slot with a _data twin runs once for every row that
// twin adds.
class WallListTest : public QObject
{
    Q_OBJECT

private slots:
    void listsEveryCompleteEntryAndReturnsHeaderCount_data();
    void listsEveryCompleteEntryAndReturnsHeaderCount();
    void laterDuplicatesInOtherCaseAreDropped();
    void itemsKeepStoredPathBesideLowerCaseKey();
    void selectsCurrentWallpaper_data();
    void selectsCurrentWallpaper();
    void selectionStaysWithItsPictureAsTheFolderChanges();
    void clickRefreshesPreviewOnlyWithSelection();
    void keyReleaseRefreshesLikeClick();
    void doubleClickAppliesOnlySelectedEntry();
    void modelPassesTheModelTester();
    void keysMatchTheCommonLowerCaseRule_data();
    void keysMatchTheCommonLowerCaseRule();
    void entriesWithoutAPathAreNotListed();
    void waitBoxClosesOnlyWhenAllowed();
    void loadingLeavesNoWaitBoxBehind();
    void badLibraryFilesStartTheWindow_data();
    void badLibraryFilesStartTheWindow();
};

void WallListTest::listsEveryCompleteEntryAndReturnsHeaderCount_data()
{
    // The count in the file's header is set apart from the number of entries written, so each row
    // shows which number getWallpaperList returns and which one the model lists.
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("headerCount");
    QTest::newRow("count 3, five entries") << 5 << 3;
    QTest::newRow("count 5, three entries") << 3 << 5;
    QTest::newRow("matching") << 4 << 4;
    // Even a negative header count leaves both entries listed: the model's count follows the
    // entries read, not the header.
    QTest::newRow("negative count") << 2 << -7;
}

void WallListTest::listsEveryCompleteEntryAndReturnsHeaderCount()
{
    QFETCH(int, entries);
    QFETCH(int, headerCount);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(entries), headerCount);
    auto w = f.startWindow();
    // getWallpaperList returns the header's count even when it disagrees, e.g. 3 for five entries,
    // while the model holds all five.
    QCOMPARE(w->getWallpaperList(), headerCount);
    QCOMPARE(w->core().library().count(), entries);
    // The last row holds n<entries>.jpg, so numberedEntries numbers from 1: with 5 entries, row 4
    // reads n5.jpg.
    QCOMPARE(w->core().library().index(entries - 1, 0).data().toString(), QStringLiteral("n%1.jpg").arg(entries));
    QCOMPARE(w->wallList()->header()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Images"));
}

void WallListTest::laterDuplicatesInOtherCaseAreDropped()
{
    MainWindowFixture f;
    // /Pics/A.JPG and /pics/a.jpg share the key /pics/a.jpg, and again.jpg repeats the first path,
    // so only A.JPG, b.jpg and c.jpg remain, each first of its key and in file order.
    f.writeLibrary({{"A.JPG", "/Pics/A.JPG"},
                    {"b.jpg", "/pics/b.jpg"},
                    {"a.jpg", "/pics/a.jpg"},
                    {"again.jpg", "/Pics/A.JPG"},
                    {"c.jpg", "/pics/c.jpg"}});
    auto w = f.startWindow();
    // getWallpaperList still gives 5, the entries written, while the model keeps 3.
    QCOMPARE(w->getWallpaperList(), 5);
    QCOMPARE(w->core().library().count(), 3);
    QCOMPARE(w->core().library().index(0, 0).data().toString(), QStringLiteral("A.JPG"));
    QCOMPARE(w->core().library().index(1, 0).data().toString(), QStringLiteral("b.jpg"));
    QCOMPARE(w->core().library().index(2, 0).data().toString(), QStringLiteral("c.jpg"));
}

void WallListTest::itemsKeepStoredPathBesideLowerCaseKey()
{
    MainWindowFixture f;
    f.writeLibrary({{"Été.JPG", "/Photos/Été.JPG"}});
    auto w = f.startWindow();
    const QModelIndex item = w->core().library().index(0, 0);
    // Lower-casing reaches non-ASCII letters too: É in the stored path becomes é in the key.
    QCOMPARE(item.data(PictureLibrary::KeyRole).toString(), QStringLiteral("/photos/été.jpg"));
    QCOMPARE(item.data(PictureLibrary::PathRole).toString(), QStringLiteral("/Photos/Été.JPG"));
    QCOMPARE(w->core().library().rowOfKey("/photos/été.jpg"), 0);
    // rowOfKey compares keys exactly, so the mixed-case stored path finds no row and gives -1.
    QCOMPARE(w->core().library().rowOfKey("/Photos/Été.JPG"), -1);
}

void WallListTest::selectsCurrentWallpaper_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("row");
    // numberedEntries(6) puts n1.jpg to n6.jpg at rows 0 to 5, so n4.jpg is row 3.
    QTest::newRow("at position 4") << "/pics/n4.jpg" << 3;
    QTest::newRow("the last") << "/pics/n6.jpg" << 5;
    // An empty, unlisted or differently cased current wallpaper leaves row 0 selected.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("not in the list") << "/pics/gone.jpg" << 0;
    // The key comparison is exact: the stored path's letter case does not match a key.
    QTest::newRow("other letter case") << "/Pics/n4.jpg" << 0;
}

void WallListTest::selectsCurrentWallpaper()
{
    QFETCH(QString, current);
    QFETCH(int, row);
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(6));
    f.writeSettings({QStringLiteral("CurrentWallpaper=") + current});
    auto w = f.startWindow();
    QCOMPARE(w->wallList()->selectedRow(), row);
    // currentIndex counts from 1: row 3 is index 4.
    QCOMPARE(w->core().currentIndex(), row + 1);
    QVERIFY(w->previews > 0);

    // Selecting again after the selection moved: a listed current wallpaper is selected again,
    // otherwise the entry the user selected stays.
    const bool listed = w->core().library().rowOfKey(current.toStdString()) >= 0;
    // 5 - row is always another row, e.g. row 3 moves to 2 and row 0 to 5.
    w->wallList()->selectRow(5 - row);
    w->selectCurrentWall();
    QCOMPARE(w->wallList()->selectedRow(), listed ? row : 5 - row);
}

// The library follows its folder while the window shows it: rows come and go, and the picture the
// user selected stays selected in its new row, under its new name when it was renamed.
void WallListTest::selectionStaysWithItsPictureAsTheFolderChanges()
{
    MainWindowFixture f;
    const QString folder = f.file(QStringLiteral("Camera"));
    QVERIFY(QDir().mkpath(folder));
    std::vector<LibraryEntry> entries;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QFile picture(folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("picture") > 0);
        entries.push_back({name, QFile::encodeName(picture.fileName()).toStdString()});
    }
    f.writeLibrary(entries);
    f.writeSettings({});
    // Followed.txt holds the folder's encoded path followed by a newline, making the library
    // follow that folder.
    f.writeBytes(QStringLiteral("Followed.txt"), QFile::encodeName(folder) + '\n');
    auto w = f.startWindow();
    WallListView* list = w->wallList();
    // Row 2 is c.jpg; once a.jpg is gone it must be found at row 1.
    list->selectRow(2);
    const auto selectedPath = [&] {
        const int row = list->selectedRow();
        return row < 0 ? std::string() : std::string(w->core().library().entry(row).path);
    };

    QVERIFY(QFile::remove(folder + QStringLiteral("/a.jpg")));
    // QTRY keeps the event loop running for up to 20 seconds, so the folder change has time to
    // reach the model.
    QTRY_COMPARE_WITH_TIMEOUT(w->core().library().count(), 2, 20000);
    QCOMPARE(list->selectedRow(), 1);
    QCOMPARE(selectedPath(), QFile::encodeName(folder + QStringLiteral("/c.jpg")).toStdString());

    QVERIFY(QFile::rename(folder + QStringLiteral("/c.jpg"), folder + QStringLiteral("/renamed.jpg")));
    // The rename keeps the row but changes the stored path, so the path is polled rather than the
    // row.
    QTRY_COMPARE_WITH_TIMEOUT(selectedPath(), QFile::encodeName(folder + QStringLiteral("/renamed.jpg")).toStdString(),
                              20000);
    QCOMPARE(list->selectedRow(), 1);
}

void WallListTest::clickRefreshesPreviewOnlyWithSelection()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(3));
    auto w = f.startWindow();
    WallListView* list = w->wallList();
    const int before = w->previews;
    // The click lands in the centre of row 2's rectangle, selects it and adds exactly one preview.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(w->core().library().index(2, 0)).center());
    QCOMPARE(list->selectedRow(), 2);
    QCOMPARE(w->previews, before + 1);

    list->clearSelection();
    // A known page is loaded first so the empty-area click can be seen to replace it with
    // about:blank.
    w->previewBrowser()->navigate(QStringLiteral("/somewhere/Preview.html"));
    // Three pixels above the viewport's bottom lies below the three rows, so the click selects
    // nothing; the preview is blanked without counting as a refresh.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
    QCOMPARE(w->previewBrowser()->location(), QStringLiteral("about:blank"));
    QCOMPARE(w->previews, before + 1);
}

void WallListTest::keyReleaseRefreshesLikeClick()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(3));
    auto w = f.startWindow();
    WallListView* list = w->wallList();
    list->setFocus();
    const int before = w->previews;
    // Down moves the start selection from row 0 to row 1, and the key alone adds one preview, as a
    // click does.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->selectedRow(), 1);
    QCOMPARE(w->previews, before + 1);
}

void WallListTest::doubleClickAppliesOnlySelectedEntry()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(3));
    auto w = f.startWindow();
    WallListView* list = w->wallList();
    const QPoint empty(5, list->viewport()->height() - 3);
    list->clearSelection();
    // A double click with nothing selected, in the empty area, applies no wallpaper.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(w->applies, 0);

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(w->core().library().index(1, 0)).center());
    QCOMPARE(list->selectedRow(), 1);
    QCOMPARE(w->applies, 1);
}

void WallListTest::modelPassesTheModelTester()
{
    PictureLibrary model;
    // In QtTest mode any model rule the tester finds broken during the resets below fails this
    // test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // /a.JPG has the same key as /A.jpg, so 2 rows remain.
    model.setEntries({{"a.jpg", "/A.jpg"}, {"b.jpg", "/b.jpg"}, {"dup.jpg", "/a.JPG"}});
    QCOMPARE(model.rowCount(), 2);
    model.setEntries({});
    QCOMPARE(model.rowCount(), 0);
    model.setEntries({{"c.jpg", "/c.jpg"}});
    // clear after a non-empty setEntries must also leave 0 rows under the tester.
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

void WallListTest::keysMatchTheCommonLowerCaseRule_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("sameKey");
    QTest::newRow("short") << QByteArray("/A.JPG") << QByteArray("/a.jpg");
    // @, [, ` and { lie just outside the letter ranges and must pass unchanged while A, Z and X
    // fold.
    QTest::newRow("letters next to A and Z") << QByteArray("/@AZ[`az{/X") << QByteArray("/@az[`az{/x");
    // A longer path whose case differences run past its first eight bytes.
    QTest::newRow("differs after eight bytes")
        << QByteArray("/pictures/Holiday/IMG_0001.JPG") << QByteArray("/PICTURES/holiday/img_0001.jpg");
    // Cyrillic and accented Latin letters fold as well.
    QTest::newRow("non-ASCII") << QByteArray("/Фото/Été.JPG") << QByteArray("/фото/éTÉ.jpg");
    // The literal is split after \xff so B is not read as part of the hex escape; the invalid byte
    // stays while the letters around it fold.
    QTest::newRow("invalid UTF-8 byte") << QByteArray("/a\xff"
                                                      "B")
                                        << QByteArray("/A\xff"
                                                      "b");
}

void WallListTest::keysMatchTheCommonLowerCaseRule()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, sameKey);
    const std::string stored = path.toStdString();
    const std::string other = sameKey.toStdString();
    PictureLibrary model;
    model.setEntries({{"first", stored}, {"second", other}, {"third", "/somewhere/else.jpg"}});
    // The second path has the same key as the first and is dropped.
    QCOMPARE(model.rowCount(), 2);
    // key(0) must equal lowerCaseKey from common/TextCase.h, the rule shared with other code.
    QCOMPARE(model.key(0), lowerCaseKey(stored));
    QCOMPARE(model.rowOfKey(lowerCaseKey(other)), 0);
    // The third entry moves up to row 1 once the duplicate is dropped.
    QCOMPARE(model.rowOfKey("/somewhere/else.jpg"), 1);
    // A longer string is not a prefix match: only the whole key finds a row.
    QCOMPARE(model.rowOfKey("/somewhere/else.jpg2"), -1);
}

// An entry without a path names no picture: a file of zeros would otherwise list millions of them.
void WallListTest::entriesWithoutAPathAreNotListed()
{
    PictureLibrary model;
    // Both entries with an empty path are dropped, whatever their names; only b.jpg stays.
    model.setEntries({{"no path", ""}, {"b.jpg", "/b.jpg"}, {"", ""}});
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.key(0), std::string("/b.jpg"));
    // Since no empty path is listed, an empty key never finds a row.
    QCOMPARE(model.rowOfKey(""), -1);
}

void WallListTest::waitBoxClosesOnlyWhenAllowed()
{
    dlgWait wait;
    wait.show();
    QVERIFY(!wait.allowExit);
    QCOMPARE(wait.windowTitle(), QStringLiteral(" "));
    QVERIFY(wait.windowFlags() & Qt::WindowStaysOnTopHint);
    // While allowExit is false, close() refuses and Escape does not hide the box either.
    QVERIFY(!wait.close());
    QTest::keyClick(&wait, Qt::Key_Escape);
    QVERIFY(wait.isVisible());
    wait.allowExit = true;
    QVERIFY(wait.close());
    QVERIFY(!wait.isVisible());
}

void WallListTest::loadingLeavesNoWaitBoxBehind()
{
    MainWindowFixture f;
    f.writeLibrary(numberedEntries(3));
    auto w = f.startWindow();
    // Once startWindow returns, no dlgWait is left among the window's children.
    QVERIFY(w->findChildren<dlgWait*>().isEmpty());
}

void WallListTest::badLibraryFilesStartTheWindow_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("asks");
    // A damaged file keeps the entries read before the damage; only a cut header leaves no rows
    // and brings the empty-library question.
    QTest::newRow("truncated second entry") << "truncated-second-entry.ostr" << 1 << false;
    QTest::newRow("huge count") << "huge-count.ostr" << 1 << false;
    QTest::newRow("name length past end") << "name-length-past-end.ostr" << 1 << false;
    QTest::newRow("truncated header") << "truncated-header.ostr" << 0 << true;
    QTest::newRow("garbled identifier") << "garbled-identifier.ostr" << 1 << false;
}

void WallListTest::badLibraryFilesStartTheWindow()
{
    QFETCH(QString, fixture);
    QFETCH(int, rows);
    QFETCH(bool, asks);
    MainWindowFixture f;
    // VISTREL_TEST_DATA_DIR is joined with the literal at compile time, giving the data folder's
    // library subfolder.
    QFile in(QStringLiteral(VISTREL_TEST_DATA_DIR "/library/") + fixture);
    QVERIFY(in.open(QIODevice::ReadOnly));
    f.writeBytes(QStringLiteral("Library.ostr"), in.readAll());
    auto w = f.startWindow();
    QVERIFY(w->isVisible());
    QCOMPARE(w->core().library().count(), rows);
    QCOMPARE(!f.prompter->boxes.empty(), asks);
    // Row 0 is selected when any entry was read, and -1 means nothing is selected.
    QCOMPARE(w->wallList()->selectedRow(), w->core().library().count() > 0 ? 0 : -1);
}

QTEST_MAIN(WallListTest)
#include "WallListTest.moc"
