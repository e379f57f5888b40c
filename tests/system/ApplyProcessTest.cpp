// Applying JPEG, GIF, BMP, PNG and WebP pictures as processes on a private X server: the desktop bitmap,
// the desktop key's file, the settings file and what the root window shows.

#include "tests/support/SetWallpaperCopy.h"
#include "tests/support/XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Xlib's macros come after Qt's headers.
#include "tests/support/RootWindowImage.h"

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ApplyProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void appliesEachFormatEndToEnd_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("JPEG stretched") << "plasma-64x48.jpg"
                                        << "Stretch"
                                        << "0"
                                        << "2" << QSize(64, 48) << QRgb(0);
        QTest::newRow("GIF centred") << "animated-red-then-blue.gif"
                                     << "Center"
                                     << "0"
                                     << "0" << QSize(40, 30) << qRgb(255, 0, 0);
        QTest::newRow("BMP tiled") << "magenta-30x20.bmp"
                                   << "Tile"
                                   << "1"
                                   << "0" << QSize(30, 20) << qRgb(255, 0, 255);
        QTest::newRow("PNG centred") << "green-40x30.png"
                                     << "Center"
                                     << "0"
                                     << "0" << QSize(40, 30) << qRgb(0, 255, 0);
        QTest::newRow("WebP tiled") << "cyan-30x20.webp"
                                    << "Tile"
                                    << "1"
                                    << "0" << QSize(30, 20) << qRgb(0, 255, 255);
        // An animated WebP gives its first frame.
        QTest::newRow("animated WebP centred") << "animated-red-then-blue.webp"
                                               << "Center"
                                               << "0"
                                               << "0" << QSize(40, 30) << qRgb(255, 0, 0);
    }

    void appliesEachFormatEndToEnd()
    {
        QFETCH(QString, source);
        QFETCH(QString, position);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(QSize, size);
        QFETCH(QRgb, colour);

        XvfbServer server(QStringLiteral("320x240x24"));
        QVERIFY(!server.display().isEmpty());
        QTemporaryDir home;
        // A folder name with blanks, "#", "%", capitals and non-ASCII letters.
        const QString pictureFile = home.filePath(QStringLiteral("Mes Images #1 100%/Été ") + source.toUpper());
        QVERIFY(QDir().mkpath(QFileInfo(pictureFile).absolutePath()));
        QVERIFY(QFile::copy(QStringLiteral(VISTREL_TEST_DATA_DIR "/pictures/") + source, pictureFile));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), server.display());
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // The settings and the history go beside the program, into home.
        const QString setWallpaper = vistrel::test::setWallpaperIn(home.path());
        QVERIFY(!setWallpaper.isEmpty());
        environment.insert(QStringLiteral("VISTREL_PROMPT_LOG"), home.filePath(QStringLiteral("prompts.log")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(setWallpaper, {pictureFile, position.toLower()});
        QVERIFY(process.waitForFinished(30000));
        const QByteArray errors = process.readAllStandardError();
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(errors.contains("wallpaper set through the X11 root window backend"), errors.constData());
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("prompts.log"))));

        // The desktop bitmap: a Windows bitmap of the picture's size whatever the source.
        const QString bitmap = home.filePath(QStringLiteral("data/Vistrel/Kvdesk.BMP"));
        QVERIFY(readFile(bitmap).startsWith("BM"));
        const QImage written(bitmap, "BMP");
        QCOMPARE(written.size(), size);

        const QString reg =
            QString::fromUtf8(readFile(home.filePath(QStringLiteral("config/Vistrel/HKEY_CURRENT_USER.reg"))));
        QVERIFY2(reg.startsWith(QStringLiteral("REGEDIT4\r\n")), qPrintable(reg));
        QVERIFY(reg.contains(QStringLiteral("[HKEY_CURRENT_USER\\Control Panel\\desktop]\r\n")));
        QVERIFY(reg.contains(QStringLiteral("\"TileWallpaper\"=\"%1\"\r\n").arg(tile)));
        QVERIFY(reg.contains(QStringLiteral("\"WallpaperStyle\"=\"%1\"\r\n").arg(style)));

        const QString settings = QString::fromUtf8(readFile(home.filePath(QStringLiteral("Settings.ini"))));
        QVERIFY2(settings.contains(QStringLiteral("CurrentWallpaper=") + pictureFile.toLower()), qPrintable(settings));
        QVERIFY(settings.contains(QStringLiteral("wPosition=") + position));

        // The root window shows the bitmap in its position.
        const QImage root = rootWindowImage(server.display());
        QCOMPARE(root.size(), QSize(320, 240));
        if (position == QLatin1String("Stretch")) {
            const QImage expected = written.convertToFormat(QImage::Format_RGB32)
                                        .scaled(root.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QCOMPARE(root.pixel(160, 120), expected.pixel(160, 120));
            QCOMPARE(root.pixel(10, 10), expected.pixel(10, 10));
        } else if (position == QLatin1String("Center")) {
            QCOMPARE(root.pixel(160, 120), colour);
            QCOMPARE(root.pixel(10, 10), qRgb(58, 110, 165));
        } else {
            QCOMPARE(root.pixel(0, 0), colour);
            QCOMPARE(root.pixel(319, 239), colour);
        }
    }

    // A desktop that did not take the picture makes the tool fail, with the reason on standard
    // error; a picture that cannot be read as well.
    void failsWhenTheDesktopIsNotSet()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("Hyprland"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // The settings and the history go beside the program, into home.
        const QString setWallpaper = vistrel::test::setWallpaperIn(home.path());
        QVERIFY(!setWallpaper.isEmpty());
        environment.insert(QStringLiteral("VISTREL_PROMPT_LOG"), home.filePath(QStringLiteral("prompts.log")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(setWallpaper,
                      {QStringLiteral(VISTREL_TEST_DATA_DIR "/pictures/magenta-30x20.bmp"), QStringLiteral("tile")});
        QVERIFY(process.waitForFinished(30000));
        QByteArray errors = process.readAllStandardError();
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(errors.contains("wallpaper not set") && errors.contains("Hyprland"), errors.constData());
        // Nothing claims the picture that the desktop does not show.
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Settings.ini"))));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("config/Vistrel/HKEY_CURRENT_USER.reg"))));

        process.start(setWallpaper, {home.filePath(QStringLiteral("missing.jpg"))});
        QVERIFY(process.waitForFinished(30000));
        errors = process.readAllStandardError();
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(errors.contains("There is no file") && errors.contains("missing.jpg"), errors.constData());
    }

    // A full disk: the bitmap cannot be written, so the desktop is not handed one and nothing is
    // recorded; the disk's own error is the reason. The data folder is a small tmpfs (the test
    // needs to be allowed to mount one, as root in a container is); the desktop is XFCE's, whose
    // tool is a stand-in that logs what it is asked.
    void fullDiskWritesNothingAndSaysWhy()
    {
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k"), QStringLiteral("tmpfs"), data});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
            QSKIP("a tmpfs cannot be mounted here");
        }
        auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {data}); });

        const QString bin = home.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QFile tool(bin + QStringLiteral("/xfconf-query"));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\necho \"$*\" >> \"$VISTREL_FAKE_TOOL_LOG\"\nexit 0\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // 200x200 pixels make a bitmap of 120 KB, more than the disk holds.
        const QString picture = home.filePath(QStringLiteral("large.png"));
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("VISTREL_FAKE_TOOL_LOG"), home.filePath(QStringLiteral("tool.log")));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // The settings and the history go beside the program, into home.
        const QString setWallpaper = vistrel::test::setWallpaperIn(home.path());
        QVERIFY(!setWallpaper.isEmpty());
        environment.insert(QStringLiteral("VISTREL_PROMPT_LOG"), home.filePath(QStringLiteral("prompts.log")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(setWallpaper, {picture, QStringLiteral("center")});
        QVERIFY(process.waitForFinished(30000));
        const QByteArray errors = process.readAllStandardError();
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(errors.contains("No space left on device"), errors.constData());
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Settings.ini"))));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("config/Vistrel/HKEY_CURRENT_USER.reg"))));
        QVERIFY(!readFile(home.filePath(QStringLiteral("tool.log"))).contains("last-image"));
        QVERIFY(!QFile::exists(data + QStringLiteral("/Vistrel/Kvdesk.BMP")));

        // With room on the disk the same apply goes through and is recorded.
        unmount.dismiss();
        QProcess::execute(QStringLiteral("umount"), {data});
        process.start(setWallpaper, {picture, QStringLiteral("center")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(readFile(home.filePath(QStringLiteral("Settings.ini"))).contains("wPosition=Center"));
        QVERIFY(readFile(home.filePath(QStringLiteral("tool.log"))).contains("last-image"));
    }
};

QTEST_GUILESS_MAIN(ApplyProcessTest)
#include "ApplyProcessTest.moc"
