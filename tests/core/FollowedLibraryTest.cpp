// The core's library following its folders on real folders and the kernel's notifications:
// catching up at start, pictures added, deleted, renamed and copied in by the thousand, the
// chosen entry kept, the library manager waited for, and a library that cannot be read left
// alone. Deadlines only bound a wait for what must come; nothing waits a fixed time.
#include "main/core/FollowedLibrary.h"
#include "CoreFixture.h"
#include "common/FollowedFolders.h"
#include "common/TextCase.h"
#include "main/core/PictureLibrary.h"
#include "main/core/WallpaperCore.h"
#include "platform/FolderFileMutex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Generous: a loaded machine may be slow to scan; the two seconds users see are measured by the
// benchmark.
constexpr int kDeadlineMs = 20000;

} // namespace

class FollowedLibraryTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CoreFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_pictures;
    std::shared_ptr<std::atomic<bool>> m_managerOpen;

    std::filesystem::path picturesFolder() const { return QFile::encodeName(m_pictures->path()).toStdString(); }

    static void touch(const std::filesystem::path& file)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "picture";
    }

    // Follows the pictures folder, with `entries` in the library, and starts a core over them.
    WallpaperCore& startFollowing(const std::vector<LibraryEntry>& entries)
    {
        m_fixture->writeLibrary(entries);
        m_fixture->writeSettings({});
        m_fixture->writeBytes(QString::fromLatin1(kFollowedFileName.data(), qsizetype(kFollowedFileName.size())),
                              QByteArray::fromStdString(picturesFolder().string() + "\n"));
        WallpaperCore& core = m_fixture->makeCore();
        core.loadSettings();
        core.loadLibrary();
        return core;
    }

    // The library file's paths, in order.
    std::vector<std::string> filePaths() const
    {
        const LoadedLibrary loaded = loadLibraryFile(m_fixture->file(QStringLiteral("Library.ostr")).toStdString());
        std::vector<std::string> paths;
        for (const LibraryEntryView& entry : loaded.view.entries) {
            paths.emplace_back(entry.path);
        }
        return paths;
    }

    static std::vector<std::string> modelPaths(WallpaperCore& core)
    {
        std::vector<std::string> paths;
        for (int row = 0; row < core.library().count(); ++row) {
            paths.emplace_back(core.library().entry(row).path);
        }
        return paths;
    }

    // Waits until the work that carries the changes out is done.
    static bool settles(WallpaperCore& core)
    {
        QTest::qWait(0);
        return QTest::qWaitFor([&] { return !core.followedLibrary().busy(); }, kDeadlineMs);
    }

    std::string picture(const std::string& relative) const { return (picturesFolder() / relative).string(); }

private slots:
    void init()
    {
        m_fixture = std::make_unique<CoreFixture>();
        m_pictures = std::make_unique<QTemporaryDir>();
        m_managerOpen = std::make_shared<std::atomic<bool>>(false);
        m_fixture->services.libraryManagerOpen = [open = m_managerOpen] { return open->load(); };
    }

    void cleanup()
    {
        m_fixture.reset();
        m_pictures.reset();
    }

    // What changed while the program was not running is caught up with at start: a picture gone
    // leaves, one come is added, the others keep their places, and entries outside the folder stay.
    void catchesUpAtStart()
    {
        touch(picture("kept.jpg"));
        touch(picture("sub/new.png"));
        touch(picture("notes.txt"));
        WallpaperCore& core = startFollowing({{"elsewhere.jpg", "/elsewhere/elsewhere.jpg"},
                                              {"gone.jpg", picture("gone.jpg")},
                                              {"kept.jpg", picture("kept.jpg")}});
        QVERIFY(QTest::qWaitFor([&] { return core.library().count() == 3; }, kDeadlineMs));
        QVERIFY(settles(core));
        const std::vector<std::string> expected{"/elsewhere/elsewhere.jpg", picture("kept.jpg"),
                                                picture("sub/new.png")};
        QCOMPARE(modelPaths(core), expected);
        QCOMPARE(filePaths(), expected);
    }

    // Another program holds the library folder's lock: a folder followed meanwhile waits for it
    // on the list's own thread, the window's thread goes on handling its events, and the answer
    // comes once the lock is free.
    void followWaitsForALockHeldElsewhereWithoutHoldingTheWindow()
    {
        WallpaperCore& core = startFollowing({});
        QVERIFY(settles(core));
        QTemporaryDir more;
        const std::string folder = QFile::encodeName(more.path()).toStdString();
        FolderFileMutex elsewhere(m_fixture->file(QStringLiteral("Library.ostr")).toStdString());
        elsewhere.lock();
        std::optional<ActionResult> answered;
        core.followedLibrary().follow(folder, [&answered](ActionResult result, const QString&) { answered = result; });

        int turns = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
        ticker.start(0);
        QVERIFY(QTest::qWaitFor([&] { return turns >= 20; }, kDeadlineMs));
        QVERIFY(!answered);
        elsewhere.unlock();
        QVERIFY(QTest::qWaitFor([&] { return answered.has_value(); }, kDeadlineMs));
        QCOMPARE(*answered, ActionResult::Done);
        const std::vector<std::string> followed{picturesFolder().string(), folder};
        QCOMPARE(readFollowedFile(QFile::encodeName(m_fixture->file(QStringLiteral("Followed.txt"))).toStdString()),
                 followed);
    }

    // While it runs, pictures that come (in new subfolders too) are added, those deleted leave,
    // and a renamed one is the same entry under its new name: chosen before, chosen after.
    void followsChangesWhileRunning()
    {
        touch(picture("a.jpg"));
        touch(picture("b.jpg"));
        WallpaperCore& core = startFollowing({{"a.jpg", picture("a.jpg")}, {"b.jpg", picture("b.jpg")}});
        QVERIFY(settles(core));
        QSignalSpy updated(&core, &WallpaperCore::libraryUpdated);
        core.chooseRow(1);

        touch(picture("new folder/deeper/c.gif"));
        QVERIFY(QTest::qWaitFor(
            [&] { return core.library().rowOfKey(lowerCaseKey(picture("new folder/deeper/c.gif"))) >= 0; },
            kDeadlineMs));

        std::filesystem::rename(picture("b.jpg"), picture("renamed.jpg"));
        QVERIFY(QTest::qWaitFor([&] { return core.library().rowOfKey(lowerCaseKey(picture("renamed.jpg"))) >= 0; },
                                kDeadlineMs));
        const int renamedRow = core.library().rowOfKey(lowerCaseKey(picture("renamed.jpg")));
        QCOMPARE(renamedRow, 1);
        QCOMPARE(core.library().rowOfKey(lowerCaseKey(picture("b.jpg"))), -1);
        QCOMPARE(updated.last().at(0).toInt(), renamedRow);

        std::filesystem::remove(picture("a.jpg"));
        QVERIFY(
            QTest::qWaitFor([&] { return core.library().rowOfKey(lowerCaseKey(picture("a.jpg"))) < 0; }, kDeadlineMs));
        QVERIFY(settles(core));
        QCOMPARE(filePaths(), modelPaths(core));
        QCOMPARE(core.library().count(), 2);
    }

    // A thousand pictures copied in at once come in a few writes of the library, not one each.
    void takesABurstInFewWrites()
    {
        WallpaperCore& core = startFollowing({});
        QVERIFY(settles(core));
        QSignalSpy updated(&core, &WallpaperCore::libraryUpdated);
        for (int i = 0; i < 1000; ++i) {
            touch(picture("burst/p" + std::to_string(i) + ".jpg"));
        }
        QVERIFY(QTest::qWaitFor([&] { return core.library().count() == 1000; }, kDeadlineMs));
        QVERIFY(settles(core));
        QCOMPARE(filePaths().size(), std::size_t(1000));
        QVERIFY2(updated.count() <= 10, qPrintable(QStringLiteral("%1 writes").arg(updated.count())));
    }

    // While the library manager is open, a change waits; its Update's write is read, and the
    // change is carried out once it has closed.
    void waitsForTheLibraryManager()
    {
        touch(picture("a.jpg"));
        WallpaperCore& core = startFollowing({{"a.jpg", picture("a.jpg")}});
        QVERIFY(settles(core));
        QSignalSpy reread(&core, &WallpaperCore::libraryChanged);
        m_managerOpen->store(true);
        touch(picture("b.jpg"));
        // The change was reported and waits.
        QVERIFY(QTest::qWaitFor([&] { return core.followedLibrary().busy(); }, kDeadlineMs));
        QCOMPARE(filePaths(), std::vector<std::string>{picture("a.jpg")});

        // The library manager's Update: another program's write (a new file renamed over the old
        // one), which the faces read again.
        QVERIFY(writeLibraryFile(m_fixture->file(QStringLiteral("Library.ostr")).toStdString(),
                                 {{"a.jpg", picture("a.jpg")}, {"x.jpg", "/other/x.jpg"}})
                    .empty());
        QVERIFY(QTest::qWaitFor([&] { return reread.count() > 0; }, kDeadlineMs));
        QVERIFY(core.followedLibrary().busy());

        m_managerOpen->store(false);
        QVERIFY(settles(core));
        const std::vector<std::string> expected{picture("a.jpg"), "/other/x.jpg", picture("b.jpg")};
        QCOMPARE(filePaths(), expected);
    }

    // Past the user's limit of watched folders (here a limit of the test's own), the folders left
    // without a watch are rescanned instead: a picture there still comes in, and the library
    // manager is left a notice to tell.
    void rescansWhatItCannotWatchAndLeavesANotice()
    {
        for (const char* folder : {"one", "two", "three", "four"}) {
            std::filesystem::create_directories(picturesFolder() / folder);
        }
        m_fixture->writeLibrary({});
        m_fixture->writeBytes(QString::fromLatin1(kFollowedFileName.data(), qsizetype(kFollowedFileName.size())),
                              QByteArray::fromStdString(picturesFolder().string() + "\n"));
        FollowedLibrary::Options options;
        options.watcher.watchLimit = 2;
        options.watcher.rescanEvery = std::chrono::milliseconds(300);
        FollowedLibrary followed(m_fixture->services.dataFolder, {}, options);
        followed.start();
        const std::filesystem::path notices = m_fixture->services.dataFolder / std::string(kFollowNoticesFileName);
        QVERIFY(QTest::qWaitFor(
            [&] { return readFollowedFile(notices) == std::vector<std::string>{picturesFolder().string()}; },
            kDeadlineMs));

        touch(picture("four/late.jpg"));
        touch(picture("one/late.jpg"));
        QVERIFY(QTest::qWaitFor([&] { return filePaths().size() == 2; }, kDeadlineMs));
    }

    // A library file that cannot be read (here a folder took its place) is never written over
    // by the followed folders, and the failure is told.
    void leavesAnUnreadableLibraryAlone()
    {
        WallpaperCore& core = startFollowing({});
        QVERIFY(settles(core));
        const QString library = m_fixture->file(QStringLiteral("Library.ostr"));
        QVERIFY(QFile::remove(library));
        QVERIFY(QDir().mkpath(library + QStringLiteral("/kept")));
        QSignalSpy failed(&core.followedLibrary(), &FollowedLibrary::updateFailed);
        touch(picture("a.jpg"));
        QVERIFY(QTest::qWaitFor([&] { return failed.count() > 0; }, kDeadlineMs));
        QVERIFY(QFileInfo(library + QStringLiteral("/kept")).isDir());
        QCOMPARE(core.library().count(), 0);
    }
};

QTEST_GUILESS_MAIN(FollowedLibraryTest)
#include "FollowedLibraryTest.moc"
