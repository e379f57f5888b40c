// The GNOME, Cinnamon and MATE backends against the settings store those desktops really use:
// dconf, its service started on a private session bus, read back with the dconf tool.

#include "platform/PictureFile.h"
#include "platform/desktop/GSettingsBackend.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/RealSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace vistrel;
using vistrel::test::SessionBus;

namespace {

// The text of a GVariant string as dconf prints it ('text' or "text", with backslash escapes).
QString unquoted(const QString& printed)
{
    // Anything that is not at least two characters long, opening and closing with the same quote
    // sign, comes back wrapped in a marker text, so comparing it with an expected path fails and
    // shows what dconf printed.
    if (printed.size() < 2 || printed.front() != printed.back() ||
        (printed.front() != QLatin1Char('\'') && printed.front() != QLatin1Char('"'))) {
        return QStringLiteral("<not a string: %1>").arg(printed);
    }
    QString text;
    // Walks the characters between the quotes, dropping each backslash and keeping the character
    // after it; tracing 'it\'s' (seven characters), the backslash at index 3 passes 3 + 2 < 7, so
    // index 4 gives the apostrophe and the result is it's.
    for (qsizetype i = 1; i + 1 < printed.size(); ++i) {
        if (printed[i] == QLatin1Char('\\') && i + 2 < printed.size()) {
            ++i;
        }
        text += printed[i];
    }
    return text;
}

} // namespace

class DconfDesktopTest : public QObject
{
    Q_OBJECT

private:
    // Holds the compiled schemas, the dconf profile, the config home that dconf writes into, the
    // bus log and the test bitmaps; it is removed with the test object.
    QTemporaryDir m_home;
    // Owns the private session bus; cleanupTestCase resets it before restoring the environment.
    std::unique_ptr<SessionBus> m_bus;
    // Taken when the test object is built, before initTestCase changes anything, so
    // cleanupTestCase can restore the caller's values.
    QProcessEnvironment m_oldEnvironment = QProcessEnvironment::systemEnvironment();
    // Exactly the five variables initTestCase sets with qputenv, each restored or unset
    // afterwards.
    const std::vector<const char*> m_variables{"DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "GSETTINGS_BACKEND",
                                               "GSETTINGS_SCHEMA_DIR", "DCONF_PROFILE"};

    // The dconf tool inherits this process's environment, so after initTestCase it reads the
    // private bus's database; the result is the trimmed GVariant text, such as 'centered' or
    // false.
    QString dconfRead(const QString& key) const
    {
        QProcess process;
        process.start(QStringLiteral("dconf"), {QStringLiteral("read"), key});
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        // A missing program skips the whole test case rather than failing it, since every test
        // needs the real dconf service.
        const QString missing =
            vistrel::test::missingProgram({QStringLiteral("dconf"), QStringLiteral("gsettings"),
                                           QStringLiteral("dbus-daemon"), QStringLiteral("glib-compile-schemas")});
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh installs it)")));
        }
        // The Cinnamon and MATE schemas, which Debian ships only with those desktops, and GNOME's
        // from gsettings-desktop-schemas, without the overrides of the machine's defaults.
        const QString schemas = m_home.filePath(QStringLiteral("schemas"));
        QVERIFY(QDir().mkpath(schemas));
        for (const char* name : {"org.cinnamon.desktop.background.gschema.xml", "org.mate.background.gschema.xml"}) {
            QVERIFY(QFile::copy(QStringLiteral(VISTREL_TEST_DATA_DIR "/schemas/") + QLatin1String(name),
                                schemas + QLatin1Char('/') + QLatin1String(name)));
        }
        for (const char* name : {"org.gnome.desktop.background.gschema.xml", "org.gnome.desktop.enums.xml"}) {
            QVERIFY(QFile::copy(QStringLiteral("/usr/share/glib-2.0/schemas/") + QLatin1String(name),
                                schemas + QLatin1Char('/') + QLatin1String(name)));
        }
        // Compiles the copied schemas so GSETTINGS_SCHEMA_DIR points at a usable directory; a
        // non-zero exit fails the setup.
        QCOMPARE(QProcess::execute(QStringLiteral("glib-compile-schemas"), {schemas}), 0);
        // Only the user's database: the machine's system databases (/etc/dconf) may hold defaults
        // or locks of their own.
        const QString profile = m_home.filePath(QStringLiteral("dconf-profile"));
        QFile profileFile(profile);
        // A profile with only user-db:user makes dconf read and write the single database under
        // XDG_CONFIG_HOME.
        QVERIFY(profileFile.open(QIODevice::WriteOnly) && profileFile.write("user-db:user\n") > 0);
        profileFile.close();

        // The bus gets the config home and profile in its own environment, so the dconf service it
        // starts writes under m_home and not into the user's real settings.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("DCONF_PROFILE"), profile);
        m_bus = std::make_unique<SessionBus>(environment, m_home.filePath(QStringLiteral("bus.log")));
        // An empty address means the bus did not start, and nothing below could reach dconf.
        QVERIFY(!m_bus->address().isEmpty());
        // Set only after the bus is running, so the backend in this process and each dconf child
        // process both use the private bus, schemas and profile.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("GSETTINGS_BACKEND", "dconf");
        qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(schemas));
        qputenv("DCONF_PROFILE", QFile::encodeName(profile));
    }

    // The bus goes first, while the variables still describe it, then each variable gets its
    // earlier value back or is removed if it had none.
    void cleanupTestCase()
    {
        m_bus.reset();
        for (const char* name : m_variables) {
            if (m_oldEnvironment.contains(QLatin1String(name))) {
                qputenv(name, m_oldEnvironment.value(QLatin1String(name)).toLocal8Bit());
            } else {
                qunsetenv(name);
            }
        }
    }

    // Each row names the picture key, whether it holds a file URI (GNOME, Cinnamon) or a plain
    // path (MATE), and the key for the placement.
    void setsThePictureAndItsPositionInDconf_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("pictureKey");
        QTest::addColumn<bool>("uri");
        QTest::addColumn<QString>("optionsKey");
        QTest::newRow("GNOME") << "GNOME"
                               << "/org/gnome/desktop/background/picture-uri" << true
                               << "/org/gnome/desktop/background/picture-options";
        QTest::newRow("Cinnamon") << "Cinnamon"
                                  << "/org/cinnamon/desktop/background/picture-uri" << true
                                  << "/org/cinnamon/desktop/background/picture-options";
        QTest::newRow("MATE") << "MATE"
                              << "/org/mate/desktop/background/picture-filename" << false
                              << "/org/mate/desktop/background/picture-options";
    }

    void setsThePictureAndItsPositionInDconf()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, pictureKey);
        QFETCH(bool, uri);
        QFETCH(QString, optionsKey);
        // Any desktop name other than GNOME or Cinnamon selects the MATE layout.
        const GSettingsBackend::Layout layout = desktop == QLatin1String("GNOME")      ? GSettingsBackend::gnome()
                                                : desktop == QLatin1String("Cinnamon") ? GSettingsBackend::cinnamon()
                                                                                       : GSettingsBackend::mate();
        GSettingsBackend backend(layout);
        // Built with an apostrophe, double quotes and a space to exercise both GVariant escaping
        // and URI percent-encoding; the file is never created here, and an empty QImage is passed
        // with it.
        const QString bitmap = m_home.filePath(QStringLiteral("it's a \"data\" home/Vistrel/Kvdesk.BMP"));
        // The expected stored value: the fully encoded file URI for the URI keys, the path itself
        // for MATE.
        const QString picture =
            uri ? QString::fromUtf8(QUrl::fromLocalFile(bitmap).toEncoded(QUrl::FullyEncoded)) : bitmap;
        const struct
        {
            WallpaperPlacement placement;
            const char* option;
        } cases[] = {{WallpaperPlacement::Center, "'centered'"},
                     {WallpaperPlacement::Tile, "'wallpaper'"},
                     {WallpaperPlacement::Stretch, "'stretched'"}};
        // The placements run in turn on one backend, so each write must replace the previous one,
        // not merely add to it.
        for (const auto& c : cases) {
            QString failure;
            QVERIFY2(backend.setWallpaper(bitmap, QImage(), c.placement, failure), qPrintable(failure));
            QCOMPARE(unquoted(dconfRead(pictureKey)), picture);
            QCOMPARE(dconfRead(optionsKey), QLatin1String(c.option));
        }
        if (desktop == QLatin1String("GNOME")) {
            // GNOME keeps a separate picture for dark style, which must show the same file.
            QCOMPARE(unquoted(dconfRead(QStringLiteral("/org/gnome/desktop/background/picture-uri-dark"))), picture);
        }
        if (desktop == QLatin1String("Cinnamon")) {
            // Cinnamon must also have its slideshow switched off.
            QCOMPARE(dconfRead(QStringLiteral("/org/cinnamon/desktop/background/slideshow/slideshow-enabled")),
                     QStringLiteral("false"));
        }
        // dconf keeps it in the user's database, where the desktop reads it at the next log-on.
        QVERIFY(QFile::exists(m_home.filePath(QStringLiteral("config/dconf/user"))));
    }

    // GNOME's own tiling draws one tile stretched over the screen: the tiled screen goes into the
    // bitmap, shown one to one.
    void gnomeTileShowsTheTiledScreenDrawnIntoTheBitmap()
    {
        // 100 by 70 is not a multiple of the 40 by 30 tile, so the right column and bottom row
        // hold partial tiles.
        const QSize desktop(100, 70);
        GSettingsBackend backend(GSettingsBackend::gnome(), [desktop] { return desktop; });
        const QString bitmap = m_home.filePath(QStringLiteral("tiles/Vistrel/Kvdesk.BMP"));
        QVERIFY(QDir().mkpath(QFileInfo(bitmap).path()));
        const QImage tile = quarters(40, 30);
        QVERIFY(PictureFile::saveAsBitmap(tile, bitmap));
        QString failure;
        QVERIFY2(backend.setWallpaper(bitmap, tile, WallpaperPlacement::Tile, failure), qPrintable(failure));
        // Instead of GNOME's 'wallpaper' option, the pre-tiled bitmap is stored with 'spanned'.
        QCOMPARE(dconfRead(QStringLiteral("/org/gnome/desktop/background/picture-options")),
                 QStringLiteral("'spanned'"));
        QCOMPARE(unquoted(dconfRead(QStringLiteral("/org/gnome/desktop/background/picture-uri"))),
                 QString::fromUtf8(QUrl::fromLocalFile(bitmap).toEncoded(QUrl::FullyEncoded)));
        const auto drawn = PictureFile::load(QFile::encodeName(bitmap).toStdString());
        QVERIFY(drawn);
        QCOMPARE(drawn->size(), desktop);
        // Each sampled point must match the tile pixel at its coordinates modulo the tile size:
        // (45, 12) maps to (5, 12), (99, 69) to (19, 9) and (70, 40) to (30, 10).
        for (const QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(45, 12), QPoint(99, 69), QPoint(70, 40)}) {
            QCOMPARE(drawn->pixel(p), tile.pixel(p.x() % 40, p.y() % 30));
        }

        // The other positions show the bitmap as GNOME draws it; without a known screen GNOME tiles.
        QVERIFY2(backend.setWallpaper(bitmap, tile, WallpaperPlacement::Center, failure), qPrintable(failure));
        // Center keeps GNOME's own option, and the bitmap is not redrawn.
        QCOMPARE(dconfRead(QStringLiteral("/org/gnome/desktop/background/picture-options")),
                 QStringLiteral("'centered'"));
        // With an empty screen size there is nothing to draw a tiled screen for, so Tile falls
        // back to GNOME's 'wallpaper' tiling.
        GSettingsBackend noScreen(GSettingsBackend::gnome(), [] { return QSize(); });
        QVERIFY2(noScreen.setWallpaper(bitmap, tile, WallpaperPlacement::Tile, failure), qPrintable(failure));
        QCOMPARE(dconfRead(QStringLiteral("/org/gnome/desktop/background/picture-options")),
                 QStringLiteral("'wallpaper'"));
    }

    void gnomeTileOfAnUnreadableBitmapChangesNothing()
    {
        // Reads the current values first, so the test holds whatever earlier tests left in the
        // database.
        GSettingsBackend backend(GSettingsBackend::gnome(), [] { return QSize(100, 70); });
        const QString before = dconfRead(QStringLiteral("/org/gnome/desktop/background/picture-uri"));
        const QString options = dconfRead(QStringLiteral("/org/gnome/desktop/background/picture-options"));
        QString failure;
        // Tiling needs to read the bitmap when no image is given; a missing file must fail the
        // call.
        QVERIFY(!backend.setWallpaper(m_home.filePath(QStringLiteral("missing/Kvdesk.BMP")), QImage(),
                                      WallpaperPlacement::Tile, failure));
        // The failure text has to name the unreadable file.
        QVERIFY2(failure.contains(QLatin1String("missing/Kvdesk.BMP")), qPrintable(failure));
        // A failed call must leave both keys as they were, not half-written.
        QCOMPARE(dconfRead(QStringLiteral("/org/gnome/desktop/background/picture-uri")), before);
        QCOMPARE(dconfRead(QStringLiteral("/org/gnome/desktop/background/picture-options")), options);
    }
};

// Runs without a GUI application, since the backend only writes settings and files.
QTEST_GUILESS_MAIN(DconfDesktopTest)
#include "DconfDesktopTest.moc"
