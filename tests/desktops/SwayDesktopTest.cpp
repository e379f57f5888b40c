// The sway backend against a real sway: headless, pixman renderer, screenshots by grim. Each
// position by its pixels, a second picture through the same bitmap, folder names that mean
// something to sway or to a shell, and the wallpaper put back by the main program after sway
// has read its configuration again.

#include "PixelProbes.h"
#include "platform/PictureFile.h"
#include "platform/desktop/SwayBackend.h"
#include "tests/support/AppCopy.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/RealSession.h"
#include "tests/support/SetWallpaperCopy.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace vistrel;
using namespace vistrel::test;
using vistrel::test::SwaySession;
using vistrel::test::waitUntil;

namespace {

const QRgb kDesktop = qRgb(58, 110, 165);

// Around a centred picture sway shows the desktop colour it was given.
QList<Probe> probes(WallpaperPlacement placement)
{
    QList<Probe> expected = quarterProbes(placement);
    if (placement == WallpaperPlacement::Center) {
        expected += {{{5, 5}, kDesktop}, {{315, 235}, kDesktop}};
    }
    return expected;
}

// A stretched picture fills the output; its outermost pixels are blended with the background.
bool solid(const QImage& shot, QRgb colour)
{
    return shows(shot, {{{20, 20}, colour}, {{160, 120}, colour}, {{300, 220}, colour}});
}

bool writeBitmap(const QImage& picture, const QString& path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && PictureFile::saveAsBitmap(picture, path);
}

} // namespace

class SwayDesktopTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    std::unique_ptr<SwaySession> m_sway;
    QByteArray m_oldSocket = qgetenv("SWAYSOCK");

    // Waits until the output shows what `condition` wants; keeps the last screenshot for the
    // message when it never does.
    bool waitForOutput(const std::function<bool(const QImage&)>& condition, const QString& what)
    {
        QImage last;
        if (waitUntil([&] { return condition(last = m_sway->screenshot()); })) {
            return true;
        }
        const QString file = QDir::temp().filePath(QStringLiteral("vistrel-sway-failed.png"));
        last.save(file);
        qWarning("sway does not show %s; last screenshot in %s", qPrintable(what), qPrintable(file));
        return false;
    }

    bool setAndWait(SwayBackend& backend, const QString& bitmap, WallpaperPlacement placement,
                    const std::function<bool(const QImage&)>& condition)
    {
        QString failure;
        if (!backend.setWallpaper(bitmap, QImage(), placement, failure)) {
            qWarning("sway refused %s: %s", qPrintable(bitmap), qPrintable(failure));
            return false;
        }
        return waitForOutput(condition, bitmap);
    }

private slots:
    void initTestCase()
    {
        const QString missing = vistrel::test::missingProgram({QStringLiteral("sway"), QStringLiteral("swaymsg"),
                                                               QStringLiteral("swaybg"), QStringLiteral("grim"),
                                                               QStringLiteral("unshare"), QStringLiteral("setpriv")});
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh installs it)")));
        }
        // sway runs as another user, who must read the pictures and the folders that hold them.
        QVERIFY(shareWithSessionUser(m_root.path()));
        m_sway = std::make_unique<SwaySession>(m_root.filePath(QStringLiteral("session")));
        QVERIFY2(m_sway->ok(), qPrintable(m_sway->error()));
        // swaymsg, run by the backend, finds sway through this.
        qputenv("SWAYSOCK", m_sway->clientEnvironment({}).value(QStringLiteral("SWAYSOCK")).toLocal8Bit());
    }

    void cleanupTestCase()
    {
        m_sway.reset();
        qputenv("SWAYSOCK", m_oldSocket);
    }

    void showsEachPositionAndASecondPictureThroughTheSameBitmap()
    {
        SwayBackend backend;
        const QString bitmap = m_root.filePath(QStringLiteral("data/Vistrel/Kvdesk.BMP"));
        QVERIFY(writeBitmap(quarters(40, 30), bitmap));
        for (const WallpaperPlacement placement :
             {WallpaperPlacement::Stretch, WallpaperPlacement::Center, WallpaperPlacement::Tile}) {
            const QList<Probe> expected = probes(placement);
            QVERIFY(setAndWait(backend, bitmap, placement, [&](const QImage& shot) { return shows(shot, expected); }));
        }
        QImage magenta(40, 30, QImage::Format_RGB32);
        magenta.fill(0xffff00ff);
        QVERIFY(writeBitmap(magenta, bitmap));
        QVERIFY(setAndWait(backend, bitmap, WallpaperPlacement::Stretch,
                           [](const QImage& shot) { return solid(shot, 0xffff00ff); }));
    }

    void folderNamesShowThePictureAndRunNothing_data()
    {
        const QString marker = m_root.filePath(QStringLiteral("ran"));
        QTest::addColumn<QString>("folder");
        QTest::newRow("blank") << QStringLiteral("My Pictures");
        QTest::newRow("two blanks") << QStringLiteral("a  b");
        QTest::newRow("double quote") << QStringLiteral("say \"cheese\"");
        QTest::newRow("single quote") << QStringLiteral("it's mine");
        QTest::newRow("dollar") << QStringLiteral("$HOME and $mod");
        QTest::newRow("backslash before dollar") << QStringLiteral("a\\$mod \\\\$HOME");
        QTest::newRow("command substitution") << QStringLiteral("$(touch %1)").arg(marker);
        QTest::newRow("backticks") << QStringLiteral("`touch %1`").arg(marker);
        QTest::newRow("hash") << QStringLiteral("#1 pictures");
        QTest::newRow("star") << QStringLiteral("*");
        QTest::newRow("tab") << QStringLiteral("a\tb");
        QTest::newRow("semicolon") << QStringLiteral("a; exec touch %1").arg(marker);
        QTest::newRow("ampersand and more") << QStringLiteral("a & b, (c) {d} [e] <f> |g ~h");
        QTest::newRow("non-ASCII") << QStringLiteral("Été ünd 写真");
    }

    void folderNamesShowThePictureAndRunNothing()
    {
        QFETCH(QString, folder);
        SwayBackend backend;
        // A plain picture first, so the odd one is seen to replace it.
        const QString plain = m_root.filePath(QStringLiteral("plain/Kvdesk.BMP"));
        QImage black(40, 30, QImage::Format_RGB32);
        black.fill(0xff000000);
        QVERIFY(writeBitmap(black, plain));
        QVERIFY(setAndWait(backend, plain, WallpaperPlacement::Stretch,
                           [](const QImage& shot) { return solid(shot, 0xff000000); }));

        const QString bitmap = m_root.filePath(QStringLiteral("odd/") + folder + QStringLiteral("/Kvdesk.BMP"));
        QVERIFY(writeBitmap(quarters(40, 30), bitmap));
        QString failure;
        const bool set = backend.setWallpaper(bitmap, QImage(), WallpaperPlacement::Stretch, failure);
        // sway has read the name by the time swaymsg answers.
        QVERIFY2(!QFile::exists(m_root.filePath(QStringLiteral("ran"))), "sway ran part of a file name");
        QVERIFY2(set, qPrintable(failure));
        const QList<Probe> expected = probes(WallpaperPlacement::Stretch);
        QVERIFY(waitForOutput([&](const QImage& shot) { return shows(shot, expected); }, bitmap));
    }

    // sway forgets the picture when it reads its configuration again; the main program puts it
    // back when it starts.
    void mainProgramPutsTheWallpaperBackAfterAReload()
    {
        vistrel::test::AppCopy copy;
        QVERIFY(copy.ok());
        QVERIFY(QFile::setPermissions(copy.file(QString()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                                QFile::ExeOther));
        copy.env() = m_sway->clientEnvironment(copy.env());
        const QString picture = copy.file(QStringLiteral("picture.bmp"));
        QVERIFY(PictureFile::saveAsBitmap(quarters(40, 30), picture));

        QProcess apply;
        QProcessEnvironment applyEnvironment = copy.env();
        const QString setWallpaper = setWallpaperIn(copy.file(QString()));
        QVERIFY(!setWallpaper.isEmpty());
        apply.setProcessEnvironment(applyEnvironment);
        apply.start(setWallpaper, {picture, QStringLiteral("center")});
        QVERIFY(apply.waitForFinished(30000));
        QVERIFY2(apply.exitCode() == 0, apply.readAllStandardError().constData());
        const QList<Probe> expected = probes(WallpaperPlacement::Center);
        QVERIFY(waitForOutput([&](const QImage& shot) { return shows(shot, expected); }, picture));

        m_sway->swaymsg({QStringLiteral("reload")});
        QVERIFY(waitForOutput([&](const QImage& shot) { return !shot.isNull() && !shows(shot, expected); },
                              QStringLiteral("the reloaded desktop")));

        QProcess* kelvore = copy.start(QStringLiteral("Kelvore"), {QStringLiteral("~~..::zorp::..~~")});
        QVERIFY(kelvore->state() == QProcess::Running);
        QVERIFY(waitForOutput([&](const QImage& shot) { return shows(shot, expected); }, picture));
        copy.stopAll();
    }

    // A second output, made last: the tests before see one. Each output shows its own bitmap, the
    // others the one of all outputs; an output that is not there is named and left out.
    void eachOutputShowsItsOwnBitmap()
    {
        m_sway->swaymsg({QStringLiteral("create_output")});
        QVERIFY(waitUntil([&] {
            return m_sway->swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")}).contains("HEADLESS-2");
        }));
        const QString all = m_root.filePath(QStringLiteral("outputs/Kvdesk.BMP"));
        const QString own = m_root.filePath(QStringLiteral("outputs/Kvdesk-2.BMP"));
        // Large enough that the scaling's blur at the edges stays away from the probes.
        QImage black(480, 270, QImage::Format_RGB32);
        black.fill(0xff000000);
        QImage magenta(480, 270, QImage::Format_RGB32);
        magenta.fill(0xffff00ff);
        QVERIFY(writeBitmap(black, all) && writeBitmap(magenta, own));

        SwayBackend backend;
        QStringList missing;
        QString failure;
        QVERIFY2(backend.setMonitorWallpapers(all, WallpaperPlacement::Stretch,
                                              {{QStringLiteral("HEADLESS-2"), own, WallpaperPlacement::Stretch},
                                               {QStringLiteral("HEADLESS-9"), own, WallpaperPlacement::Tile}},
                                              missing, failure),
                 qPrintable(failure));
        QCOMPARE(missing, QStringList{QStringLiteral("HEADLESS-9")});
        QVERIFY(waitUntil([&] { return solid(m_sway->screenshot(QStringLiteral("HEADLESS-2")), 0xffff00ff); }));
        QVERIFY(solid(m_sway->screenshot(QStringLiteral("HEADLESS-1")), 0xff000000));

        // With no output of its own left, the second shows the picture of all outputs again.
        missing.clear();
        QVERIFY(backend.setMonitorWallpapers(all, WallpaperPlacement::Stretch, {}, missing, failure));
        QVERIFY(waitUntil([&] { return solid(m_sway->screenshot(QStringLiteral("HEADLESS-2")), 0xff000000); }));
        QVERIFY(missing.isEmpty());

        // Span: sway cannot span one picture, so each output shows its part of it. The outputs
        // stand side by side, 320 and 1920 wide: the picture's first seventh falls on the first.
        const QString spanned = m_root.filePath(QStringLiteral("outputs/span/Kvdesk.BMP"));
        QImage across(2240, 1080, QImage::Format_RGB32);
        across.fill(0xffff00ff);
        for (int y = 0; y < across.height(); ++y) {
            for (int x = 0; x < 320; ++x) {
                across.setPixel(x, y, 0xff000000);
            }
        }
        QVERIFY(writeBitmap(across, spanned));
        QVERIFY2(backend.setMonitorWallpapers(spanned, WallpaperPlacement::Span, {}, missing, failure),
                 qPrintable(failure));
        QVERIFY(waitUntil([&] {
            return solid(m_sway->screenshot(QStringLiteral("HEADLESS-1")), 0xff000000) &&
                   solid(m_sway->screenshot(QStringLiteral("HEADLESS-2")), 0xffff00ff);
        }));
    }
};

QTEST_GUILESS_MAIN(SwayDesktopTest)
#include "SwayDesktopTest.moc"
