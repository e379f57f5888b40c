/*
 * Tests WallpaperApplier against a fake key store, fake desktop and fake special folders, with a
 * settings store in a fresh temporary directory. Each test builds an entry (a lower-case key plus
 * the path's bytes) and calls apply with a position and a minimized flag. It then checks the
 * outcome, the desktop keys written, the calls the fake desktop recorded, the bitmap under the
 * app-data folder, and the CurrentWallpaper and wPosition settings. init rebuilds all of this
 * before every test, so recorded calls, writes and files never carry over. The failure cases check
 * that nothing at all was written.
 */
#include "main/core/WallpaperApplier.h"
#include "common/SettingsStore.h"
#include "tests/fakes/FakeDesktopBackend.h"
#include "tests/fakes/FakeKeyStore.h"
#include "tests/fakes/FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace vistrel;

// QTest columns and QFETCH can only carry types registered with the meta-type system, so the
// placement enum must be declared here before the data functions use it.
Q_DECLARE_METATYPE(vistrel::WallpaperPlacement)

class WallpaperApplierTest : public QObject
{
    Q_OBJECT

private:
    // Owns every file a test makes; init replaces it, which deletes the previous tree, so each
    // test starts with an empty directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Rooted in the temporary directory, so it is rebuilt after m_dir in init; settings written by
    // one test are gone in the next.
    std::unique_ptr<SettingsStore> m_settings;
    test::FakeKeyStore m_keys;
    test::FakeDesktopBackend m_desktop;
    test::FakeSpecialFolders m_folders;
    // Built last in init, from the store and fakes above, so it always sees this test's instances.
    std::unique_ptr<WallpaperApplier> m_applier;

    // Joins a relative name onto the temporary directory, e.g. path("data home") gives "<tmp>/data
    // home".
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // The entry of a file as the library lists it: the lower-case key and the path's bytes.
    static WallpaperApplier::Entry entryOf(const QString& file)
    {
        // The key lower-cases the whole path, so on a case-sensitive file system it names no
        // existing file; only the stored bytes, encoded with the local file-name encoding, reach
        // the real file.
        return {file.toLower().toStdString(), QFile::encodeName(file).toStdString()};
    }

    // A picture file of the given size in the given format, under a name with capitals.
    WallpaperApplier::Entry picture(int width, int height, const char* format = "JPG")
    {
        // For picture(64, 48) the name is "Pictures/Holiday 64x48.JPG"; the capitals and the space
        // make the key and the stored path differ.
        const QString file =
            path(QStringLiteral("Pictures/Holiday %1x%2.%3").arg(width).arg(height).arg(QLatin1String(format)));
        // QImage::save does not create folders, so the parent folder is made first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(10, 200, 30));
        // QVERIFY returns from the enclosing function on failure, and a bare return cannot compile
        // in a function returning an Entry. The immediately-called lambda records the failure and
        // lets picture still return.
        [&] { QVERIFY(image.save(file, format)); }();
        return entryOf(file);
    }

    // The "(missing)" default lets a test tell a key that was never written from one written
    // empty.
    std::string setting(const char* key) const { return m_settings->readSetting(key, "(missing)"); }

private slots:
    // Runs before each test, and the order matters: the directory first, then the settings store
    // on its path, then fresh fakes assigned over the old ones to clear their recorded state, then
    // the app-data folder, then the applier.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<SettingsStore>(m_dir->path().toStdString(), "tester");
        m_keys = test::FakeKeyStore();
        m_desktop = test::FakeDesktopBackend();
        // Nothing here creates "data home". The bitmap that later tests find beneath it is
        // therefore written into folders the applier makes itself.
        m_folders.folders[SpecialFolders::kAppData] = path(QStringLiteral("data home"));
        m_applier = std::make_unique<WallpaperApplier>(m_keys, m_desktop, *m_settings, m_folders);
    }

    // Each row gives the position text, the TileWallpaper and WallpaperStyle values expected
    // afterwards, and the placement the desktop is told. For example, Stretch gives 0 and 2, Tile
    // gives 1 and 0, and Center gives 0 and 0.
    void positionDecidesTheDesktopValues_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<WallpaperPlacement>("placement");
        QTest::newRow("Stretch") << "Stretch"
                                 << "0"
                                 << "2" << WallpaperPlacement::Stretch;
        QTest::newRow("Tile") << "Tile"
                              << "1"
                              << "0" << WallpaperPlacement::Tile;
        QTest::newRow("Center") << "Center"
                                << "0"
                                << "0" << WallpaperPlacement::Center;
        // Any other text leaves the key as it was, and the desktop reads what it holds.
        QTest::newRow("other text") << "stretch"
                                    << "1"
                                    << "0" << WallpaperPlacement::Tile;
    }

    // The keys are preset to tile 1 and style 0 before each row. The "other text" row can then
    // show that an unmatched position such as lower-case "stretch" leaves them as Tile.
    void positionDecidesTheDesktopValues()
    {
        QFETCH(QString, position);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(WallpaperPlacement, placement);
        m_keys.values[{QStringLiteral("control panel\\desktop"), QStringLiteral("tilewallpaper")}] =
            QStringLiteral("1");
        m_keys.values[{QStringLiteral("control panel\\desktop"), QStringLiteral("wallpaperstyle")}] =
            QStringLiteral("0");
        const auto entry = picture(64, 48);

        // With minimized false, automatic positioning plays no part, so the position passed in is
        // the one applied.
        const auto outcome = m_applier->apply(entry, position, false);

        QVERIFY(outcome.applied);
        QCOMPARE(outcome.position, position);
        QCOMPARE(m_keys.desktopValue(QStringLiteral("TileWallpaper")), tile);
        QCOMPARE(m_keys.desktopValue(QStringLiteral("WallpaperStyle")), style);
        QCOMPARE(m_desktop.calls.size(), 1u);
        QCOMPARE(m_desktop.calls[0].placement, placement);
        // The fake desktop here does not draw, so it receives only the bitmap path and its
        // picturePath stays empty.
        QCOMPARE(m_desktop.calls[0].bitmapPath, path(QStringLiteral("data home/Vistrel/Kvdesk.BMP")));
        QVERIFY(m_desktop.calls[0].picturePath.empty());
        // The record is the lower-case key, not the stored path, while wPosition keeps the
        // position text exactly as given, even "stretch".
        QCOMPARE(setting("CurrentWallpaper"), entry.key);
        QCOMPARE(setting("wPosition"), position.toStdString());
        // A successful outcome has no failure text.
        QCOMPARE(WallpaperApplier::failureText(outcome), QString());
    }

    void desktopBitmapIsAWindowsBitmapReadFromTheStoredPath_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("JPEG") << "JPG";
        QTest::newRow("BMP") << "BMP";
        QTest::newRow("GIF") << "GIF";
    }

    // Whatever the source format, the desktop bitmap must be a BMP decoded from the entry's stored
    // path, since the key names no file.
    void desktopBitmapIsAWindowsBitmapReadFromTheStoredPath()
    {
        QFETCH(QString, format);
        WallpaperApplier::Entry entry;
        if (format == QLatin1String("GIF")) {
            // Qt writes no GIF: take the project's own.
            const QString file = path(QStringLiteral("Pictures/Animated.GIF"));
            QDir().mkpath(QFileInfo(file).absolutePath());
            // VISTREL_TEST_DATA_DIR is a string literal that is joined to the suffix at compile
            // time.
            QVERIFY(QFile::copy(QStringLiteral(VISTREL_TEST_DATA_DIR "/pictures/animated-red-then-blue.gif"), file));
            entry = entryOf(file);
        } else {
            entry = picture(30, 20, format.toLatin1().constData());
        }
        // The lower-case key names no file: only the stored path does.
        QVERIFY(!QFile::exists(QString::fromStdString(entry.key)));

        QVERIFY(m_applier->apply(entry, QStringLiteral("Tile"), false).applied);

        QFile bitmap(path(QStringLiteral("data home/Vistrel/Kvdesk.BMP")));
        QVERIFY(bitmap.open(QIODevice::ReadOnly));
        // The first two bytes of a BMP file header are "BM".
        QVERIFY(bitmap.read(2) == "BM");
        // The copied GIF is 40 x 30; the other pictures keep the 30 x 20 they were made with,
        // because no screen is known to crop them.
        QCOMPARE(QImage(bitmap.fileName(), "BMP").size(),
                 format == QLatin1String("GIF") ? QSize(40, 30) : QSize(30, 20));
    }

    // The desktop bitmap holds what the screen shows of the picture in its place, so that a picture
    // of any size costs no more than the screen: each pixel of the picture says where it lies.
    void desktopBitmapHoldsWhatTheScreenShows_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QList<QRect>>("monitors"); // empty: no screen known
        QTest::addColumn<QRect>("region");          // of the picture, in the bitmap
        QTest::addColumn<QSize>("bitmap");
        // The two-monitor union is 300 x 150. The rows show the bitmap as the widest monitor by
        // the tallest (200 x 150), not either monitor's own size.
        const QList<QRect> one{QRect(0, 0, 200, 100)};
        const QList<QRect> two{QRect(0, 0, 200, 100), QRect(200, 0, 100, 150)};
        QTest::newRow("stretched: the largest monitor's size")
            << "Stretch" << QSize(600, 400) << one << QRect(0, 0, 600, 400) << QSize(200, 100);
        // Centred region: ((600 - 200) / 2, (400 - 100) / 2) gives (200, 150), and 200 x 100 taken
        // from there.
        QTest::newRow("centred: the middle the monitor shows")
            << "Center" << QSize(600, 400) << one << QRect(200, 150, 200, 100) << QSize(200, 100);
        QTest::newRow("tiled: the top-left tile the desktop shows")
            << "Tile" << QSize(600, 400) << one << QRect(0, 0, 200, 100) << QSize(200, 100);
        // Tiled, a 150-wide picture keeps its full width and is cut only to the screen height of
        // 100.
        QTest::newRow("tiled, narrower than the desktop: whole rows of tiles")
            << "Tile" << QSize(150, 400) << one << QRect(0, 0, 150, 100) << QSize(150, 100);
        QTest::newRow("two monitors stretched")
            << "Stretch" << QSize(600, 400) << two << QRect(0, 0, 600, 400) << QSize(200, 150);
        // With the 200 x 150 bitmap the centre offset becomes (200, 125).
        QTest::newRow("two monitors centred: what either shows")
            << "Center" << QSize(600, 400) << two << QRect(200, 125, 200, 150) << QSize(200, 150);
        // Adds the same two rows for all three positions: a picture no larger than the screen, or
        // no screen at all, is written whole.
        for (const char* position : {"Stretch", "Center", "Tile"}) {
            QTest::addRow("%s, smaller than the screen: the whole picture", position)
                << position << QSize(64, 48) << one << QRect(0, 0, 64, 48) << QSize(64, 48);
            QTest::addRow("%s, no screen known: the whole picture", position)
                << position << QSize(600, 400) << QList<QRect>() << QRect(0, 0, 600, 400) << QSize(600, 400);
        }
    }

    void desktopBitmapHoldsWhatTheScreenShows()
    {
        QFETCH(QString, position);
        QFETCH(QSize, picture);
        QFETCH(QList<QRect>, monitors);
        QFETCH(QRect, region);
        QFETCH(QSize, bitmap);
        // With no monitors given, shownOn is left untouched and the applier knows no screen.
        if (!monitors.isEmpty()) {
            // A default QRect is null, and |= with a null rect yields the other rect, so the loop
            // ends with the union of all monitors.
            QRect whole;
            for (const QRect& monitor : monitors) {
                whole |= monitor;
            }
            m_desktop.shownOn = DesktopScreen{whole.size(), monitors};
        }
        // Red and green count the columns and rows, blue their hundreds.
        const auto colourAt = [](int x, int y) { return qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256); };
        QImage image(picture, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.setPixel(x, y, colourAt(x, y));
            }
        }
        const QString file = path(QStringLiteral("Pictures/Coded.PNG"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QVERIFY(image.save(file, "PNG"));

        QVERIFY(m_applier->apply(entryOf(file), position, false).applied);

        const QImage written(path(QStringLiteral("data home/Vistrel/Kvdesk.BMP")), "BMP");
        QCOMPARE(written.size(), bitmap);
        // When nothing is scaled, the bitmap is the region copied pixel for pixel. Its corners
        // must then match the region's corners, e.g. for Center these are (200, 150) and (399,
        // 249), since QRect::right() is left + width - 1.
        if (region.size() == bitmap) {
            QCOMPARE(written.pixel(0, 0), colourAt(region.left(), region.top()));
            QCOMPARE(written.pixel(bitmap.width() - 1, bitmap.height() - 1), colourAt(region.right(), region.bottom()));
        } else {
            // Stretched smaller: the middle of the picture stays in the middle.
            const QRgb middle = written.pixel(bitmap.width() / 2, bitmap.height() / 2);
            const QRgb expected = colourAt(picture.width() / 2, picture.height() / 2);
            QVERIFY2(qAbs(qRed(middle) - qRed(expected)) <= 4 && qAbs(qGreen(middle) - qGreen(expected)) <= 4,
                     qPrintable(QStringLiteral("%1 instead of %2").arg(middle, 0, 16).arg(expected, 0, 16)));
        }
    }

    // Rows set UseAutoPosition and UsePosition before applying "Tile". 800 x 600 and 2560 x 1920
    // (both 4:3) become Stretch, while the square 800 x 800 takes UsePosition, or Tile when none
    // is stored. Shown windows and the value "True" keep the Tile passed in.
    void automaticPositionWhenMinimized_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("useAuto");
        QTest::addColumn<QString>("usePosition");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QString>("expected");
        QTest::newRow("800x600") << 800 << 600 << "TRUE"
                                 << "Center" << true << "Stretch";
        QTest::newRow("800x800 Center") << 800 << 800 << "TRUE"
                                        << "Center" << true << "Center";
        QTest::newRow("800x800 no fallback stored") << 800 << 800 << "TRUE" << QString() << true << "Tile";
        QTest::newRow("2560x1920") << 2560 << 1920 << "TRUE"
                                   << "Tile" << true << "Stretch";
        QTest::newRow("800x600 shown") << 800 << 600 << "TRUE"
                                       << "Center" << false << "Tile";
        QTest::newRow("800x800 shown") << 800 << 800 << "TRUE"
                                       << "Center" << false << "Tile";
        QTest::newRow("True is not TRUE") << 800 << 800 << "True"
                                          << "Center" << true << "Tile";
    }

    void automaticPositionWhenMinimized()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, useAuto);
        QFETCH(QString, usePosition);
        QFETCH(bool, minimized);
        QFETCH(QString, expected);
        m_settings->writeSetting("UseAutoPosition", useAuto.toStdString());
        // An empty column leaves UsePosition unwritten, so that row tests the key's absence rather
        // than an empty value.
        if (!usePosition.isEmpty()) {
            m_settings->writeSetting("UsePosition", usePosition.toStdString());
        }

        const auto outcome = m_applier->apply(picture(width, height), QStringLiteral("Tile"), minimized);

        // Both the outcome and the stored wPosition carry the position chosen, not the "Tile"
        // passed in.
        QCOMPARE(outcome.position, expected);
        QCOMPARE(setting("wPosition"), expected.toStdString());
    }

    void unreadablePictureChangesNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("tooLarge"); // the middle line of the box for a picture that is too large
        // An empty source means nothing is copied, so the file does not exist at all.
        QTest::newRow("deleted") << ""
                                 << "";
        QTest::newRow("text named .jpg") << "text-file-named.jpg"
                                         << "";
        QTest::newRow("truncated") << "truncated-half.jpg"
                                   << "";
        QTest::newRow("truncated PNG") << "truncated-half.png"
                                       << "";
        QTest::newRow("truncated WebP") << "truncated-half.webp"
                                        << "";
        // A picture, only larger than the programs read: told so, not called a file of the wrong format.
        QTest::newRow("claims 60000x60000")
            << "claims-60000x60000.jpg"
            << "It has 60000 x 60000 pixels (3600 megapixels); pictures of up to 134 megapixels can be used.";
    }

    void unreadablePictureChangesNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, tooLarge);
        // A name with capitals, a space, '#' and '%'; the message quotes it lower-cased, as the
        // key holds it.
        const QString file = path(QStringLiteral("My Pictures/Broken #1 100%.JPG"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!source.isEmpty()) {
            QVERIFY(QFile::copy(QStringLiteral(VISTREL_TEST_DATA_DIR "/pictures/") + source, file));
        }
        const WallpaperApplier::Entry entry = entryOf(file);

        const auto outcome = m_applier->apply(entry, QStringLiteral("Stretch"), false);

        QVERIFY(!outcome.applied);
        const QString text =
            tooLarge.isEmpty()
                ? QStringLiteral("There was as error accessing: \r\n") + file.toLower() +
                      QStringLiteral("\r\nCheck if the above file exists and is of the correct format.\r\n"
                                     "Click on Ok to continue.")
                : QStringLiteral("The picture is too large: \r\n") + file.toLower() + QStringLiteral("\r\n") +
                      tooLarge + QStringLiteral("\r\nClick on Ok to continue.");
        QCOMPARE(WallpaperApplier::failureText(outcome), text);
        // A failed read must leave everything untouched: no desktop call, no key writes, no
        // CurrentWallpaper record and no bitmap file.
        QVERIFY(m_desktop.calls.empty());
        QVERIFY(m_keys.writes.empty());
        QCOMPARE(setting("CurrentWallpaper"), std::string("(missing)"));
        QVERIFY(!QFile::exists(path(QStringLiteral("data home/Vistrel/Kvdesk.BMP"))));
    }

    // A bitmap that cannot be written is a wallpaper the desktop cannot show: the user hears why,
    // and nothing says otherwise.
    void unwritableBitmapLeavesTheDesktopAndTheSettingsAlone()
    {
        // A file where the folder should be: the bitmap cannot be written.
        QFile blocker(path(QStringLiteral("data home/Vistrel")));
        // Creating an empty file named Vistrel where the bitmap's folder belongs makes the later
        // write fail.
        QDir().mkpath(path(QStringLiteral("data home")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto entry = picture(64, 48);

        const auto outcome = m_applier->apply(entry, QStringLiteral("Center"), false);

        QVERIFY(!outcome.applied);
        // The outcome reports NotSet, even though the picture itself was readable.
        QCOMPARE(outcome.status, WallpaperApplier::Status::NotSet);
        QVERIFY(m_desktop.calls.empty());
        QVERIFY(m_keys.writes.empty());
        QCOMPARE(setting("CurrentWallpaper"), std::string("(missing)"));
        QCOMPARE(setting("wPosition"), std::string("(missing)"));
        const QString text = WallpaperApplier::failureText(outcome);
        QVERIFY2(text.contains(QStringLiteral("Kvdesk.BMP could not be written")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("The previous wallpaper stays.")), qPrintable(text));
    }

    // A desktop that refuses the picture: its reason in the box, the previous wallpaper recorded.
    void refusedDesktopKeepsThePreviousWallpaperRecorded()
    {
        // A prior record lets the test show that a refusal leaves it in place.
        QVERIFY(m_settings->writeSetting("CurrentWallpaper", "/earlier.jpg"));
        m_desktop.fails = true;
        const auto entry = picture(64, 48);

        const auto outcome = m_applier->apply(entry, QStringLiteral("Tile"), false);

        QVERIFY(!outcome.applied);
        // The desktop was asked once. The desktop keys and wPosition were still not written, so
        // they change only after the desktop accepts.
        QCOMPARE(m_desktop.calls.size(), 1u);
        QVERIFY(m_keys.writes.empty());
        QCOMPARE(setting("CurrentWallpaper"), std::string("/earlier.jpg"));
        QCOMPARE(setting("wPosition"), std::string("(missing)"));
        QVERIFY2(WallpaperApplier::failureText(outcome).contains(QStringLiteral("refused by the test")),
                 qPrintable(WallpaperApplier::failureText(outcome)));
    }

    // A desktop the program draws is set from the picture file at once, before the bitmap is
    // written; the bitmap is written all the same.
    void drawnDesktopTakesThePictureFile_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<WallpaperPlacement>("placement");
        QTest::newRow("Stretch") << "Stretch" << WallpaperPlacement::Stretch;
        QTest::newRow("Tile") << "Tile" << WallpaperPlacement::Tile;
        QTest::newRow("Center") << "Center" << WallpaperPlacement::Center;
    }

    void drawnDesktopTakesThePictureFile()
    {
        QFETCH(QString, position);
        QFETCH(WallpaperPlacement, placement);
        // A drawing desktop receives the picture file itself in its one call, yet the 64 x 48
        // bitmap is still written in full.
        m_desktop.draws = true;
        const auto entry = picture(64, 48);

        QVERIFY(m_applier->apply(entry, position, false).applied);

        QCOMPARE(m_desktop.calls.size(), 1u);
        QVERIFY(m_desktop.calls[0].picturePath == entry.storedPath);
        QCOMPARE(m_desktop.calls[0].placement, placement);
        QVERIFY(QImage(path(QStringLiteral("data home/Vistrel/Kvdesk.BMP"))).size() == QSize(64, 48));
        QCOMPARE(setting("CurrentWallpaper"), entry.key);
    }

    // A picture found cut short only once it is decoded whole, after a drawn desktop showed it:
    // the message, and the previous wallpaper put back.
    void pictureCutShortIsTakenBackFromADrawnDesktop()
    {
        // The first apply succeeds with Tile and so becomes the previous wallpaper; calls are
        // cleared so that only the failing apply's calls are counted.
        m_desktop.draws = true;
        m_desktop.keeps = false;
        const auto first = picture(64, 48);
        QVERIFY(m_applier->apply(first, QStringLiteral("Tile"), false).applied);
        m_desktop.calls.clear();
        const QString file = path(QStringLiteral("Pictures/cut.jpg"));
        QVERIFY(QFile::copy(QStringLiteral(VISTREL_TEST_DATA_DIR "/pictures/truncated-half.jpg"), file));

        const auto outcome = m_applier->apply(entryOf(file), QStringLiteral("Stretch"), false);

        QVERIFY(!outcome.applied);
        QCOMPARE(outcome.status, WallpaperApplier::Status::Unreadable);
        // Two calls: first the cut picture's stored path is shown, then the previous bitmap is put
        // back in its Tile placement. TileWallpaper and CurrentWallpaper still hold the first
        // apply's values.
        QCOMPARE(m_desktop.calls.size(), 2u);
        QVERIFY(m_desktop.calls[0].picturePath == entryOf(file).storedPath);
        QCOMPARE(m_desktop.calls[1].bitmapPath, path(QStringLiteral("data home/Vistrel/Kvdesk.BMP")));
        QCOMPARE(m_desktop.calls[1].placement, WallpaperPlacement::Tile);
        QCOMPARE(m_keys.desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("1"));
        QCOMPARE(setting("CurrentWallpaper"), first.key);
    }

    void noApplicationDataFolderMeansTheRoot()
    {
        // With no app-data folder known, the lookup yields an empty string, and the bitmap path
        // starts at the root.
        m_folders.folders.clear();
        QCOMPARE(m_applier->getSpecialFolder(SpecialFolders::kAppData), QString());
        QCOMPARE(m_applier->desktopBitmapPath(), QStringLiteral("/Vistrel/Kvdesk.BMP"));
    }

    void restoresTheBitmapOnlyWhereTheSessionForgetsIt()
    {
        // With no bitmap written yet, restoreDesktop returns false whatever keeps holds, and the
        // desktop is never called.
        QVERIFY(!m_applier->restoreDesktop()); // no bitmap yet
        m_desktop.keeps = false;
        QVERIFY(!m_applier->restoreDesktop());
        QVERIFY(m_desktop.calls.empty());

        QVERIFY(m_applier->apply(picture(64, 48), QStringLiteral("Tile"), false).applied);
        m_desktop.calls.clear();
        // After an apply, a session that forgets the wallpaper gets the bitmap back in the stored
        // Tile placement.
        QVERIFY(m_applier->restoreDesktop());
        QCOMPARE(m_desktop.calls.size(), 1u);
        QCOMPARE(m_desktop.calls[0].placement, WallpaperPlacement::Tile);
        QCOMPARE(m_desktop.calls[0].bitmapPath, path(QStringLiteral("data home/Vistrel/Kvdesk.BMP")));

        m_desktop.keeps = true;
        // A desktop that keeps the wallpaper is left alone: false is returned and no call is
        // added.
        QVERIFY(!m_applier->restoreDesktop());
        QCOMPARE(m_desktop.calls.size(), 1u);
    }
};

// Runs the tests under a QCoreApplication with no GUI; the tests only read and write image files.
QTEST_GUILESS_MAIN(WallpaperApplierTest)
#include "WallpaperApplierTest.moc"
