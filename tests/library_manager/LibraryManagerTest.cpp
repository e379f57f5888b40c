/*
 * Qt Test suite that drives the library manager window through fakes for prompts, file dialogs and
 * the key store, with a new temporary folder for each test. Each test writes the library file by
 * hand or through the library code and opens the window. It then clicks buttons found by object
 * name and checks the rows, the count label, the bytes on disk and the boxes recorded by the fake
 * prompter. init() gives each test a fresh folder and fresh fakes. cleanup() removes the model
 * tester before the window, then lifts any read-only permissions so the folder can be deleted.
 * Further tests check the wait dialog, the real folder dialog's check box and the start-up check
 * done before the window exists.
 */
#include "library_manager/QtLibraryDialogs.h"
#include "library_manager/StartUp.h"
#include "library_manager/dlgWaitL.h"
#include "library_manager/frmLibrary.h"
#include "tests/fakes/EffectiveUser.h"
#include "tests/fakes/FakeKeyStore.h"
#include "tests/fakes/FakeLibraryDialogs.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakePrompter.h"
#include "tests/support/PromptChecks.h"

#include "common/FileReader.h"
#include "common/FollowedFolders.h"
#include "common/LibraryFile.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <chrono>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace vistrel;
namespace fs = std::filesystem;

// Lets QTest data columns and QFETCH carry std::string, which loadsTheFile_data uses for raw file
// bytes; without it the column type would not compile.
Q_DECLARE_METATYPE(std::string)

namespace {

// The bytes of a library file written by hand, so a test can state a header count that differs
// from the entries and cut the file anywhere.
std::string libraryBytes(std::int32_t count, const std::vector<LibraryEntry>& entries)
{
    // Ten bytes of header text, then four count bytes, so a header is 14 bytes long, as
    // clearThenUpdateLeavesAnEmptyLibrary expects.
    std::string bytes = "Ostrand   ";
    // The count goes out low byte first: 1000 (0x3E8) gives E8 03 00 00, and -1, taken as
    // unsigned, gives FF FF FF FF.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>((static_cast<std::uint32_t>(count) >> shift) & 0xFF);
    }
    // Each string is a two-byte length, low byte first, followed by its raw bytes. For example
    // "a.jpg" becomes 05 00 then its five bytes. Only the low 16 bits of the size are kept, so the
    // helper suits strings shorter than 65536 bytes.
    auto text = [&bytes](const std::string& s) {
        bytes += static_cast<char>(s.size() & 0xFF);
        bytes += static_cast<char>((s.size() >> 8) & 0xFF);
        bytes += s;
    };
    // Name then path for each entry, with no tie to `count`, so a test can make the header
    // disagree with what follows.
    for (const LibraryEntry& e : entries) {
        text(e.name);
        text(e.path);
    }
    return bytes;
}

// Builds a QStringList from UTF-8 literals, for the data rows that list expected names and paths.
QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* t : texts) {
        list << QString::fromUtf8(t);
    }
    return list;
}

std::string fileBytes(const fs::path& file)
{
    // Reads the whole file as binary; a file that cannot be opened yields an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const std::string& bytes)
{
    // The temporary stream truncates the file and is flushed and closed at the end of the
    // statement, so the bytes are on disk before the next line runs.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Four plain entries under /pics, shared by the tests that need a small valid library.
const std::vector<LibraryEntry> kFour = {
    {"a.jpg", "/pics/a.jpg"}, {"b.jpg", "/pics/b.jpg"}, {"c.jpg", "/pics/c.jpg"}, {"d.jpg", "/pics/d.jpg"}};

} // namespace

class LibraryManagerTest : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() for every test; m_library lives inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    fs::path m_library;
    // Reset to a default object in init(), which drops queued answers and recorded boxes left by
    // the previous test.
    test::FakePrompter m_prompter;
    test::FakeLibraryDialogs m_dialogs;
    test::FakeKeyStore m_keyStore;
    // The window and a model tester that checks every change to its list model for consistency,
    // reporting through QtTest.
    std::unique_ptr<frmLibrary> m_window;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;

    // Replaces any earlier window, so a test can reopen the library to see what was saved. The
    // model tester is attached before loadLibrary(), so the rows inserted while loading are
    // checked too.
    frmLibrary& openWindow()
    {
        m_window = std::make_unique<frmLibrary>(m_library, m_prompter, m_dialogs, &m_keyStore);
        m_modelTester = std::make_unique<QAbstractItemModelTester>(
            list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_window->loadLibrary();
        m_window->show();
        return *m_window;
    }
    // Widgets are found by their object names, so these lookups depend on the window keeping those
    // exact names.
    QTreeView* list() const { return m_window->findChild<QTreeView*>(QStringLiteral("lvWallList")); }
    QString countText() const { return m_window->findChild<QLabel*>(QStringLiteral("lblFileCount"))->text(); }
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(QString::fromUtf8(name)); }
    // A real mouse click, so the button's own enabled state and signal path are exercised.
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Clicks Update and waits for the write, which runs in the background.
    bool update()
    {
        click("cmdSave");
        return QTest::qWaitFor([this] { return !m_window->saving(); }, 15000);
    }
    // Reads the model's entries as raw std::string bytes, not the displayed text, so paths that
    // are not valid UTF-8 compare exactly.
    std::vector<std::string> listedPaths() const
    {
        std::vector<std::string> paths;
        for (const LibraryEntry& e : m_window->model().rows().entries()) {
            paths.push_back(e.path);
        }
        return paths;
    }
    // The temporary folder in local 8-bit encoding, matching the byte paths that std::filesystem
    // and the library entries use.
    std::string root() const { return QFile::encodeName(m_dir->path()).toStdString(); }
    // Creates any missing parent folders and writes a one-byte file, enough for a folder scan to
    // find it.
    void makeFile(const std::string& relative)
    {
        const fs::path file = fs::path(root()) / relative;
        fs::create_directories(file.parent_path());
        writeBytes(file, "x");
    }

private slots:
    // Each test starts with an empty folder and no library file; tests that need a file write it
    // themselves before opening the window.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_library = fs::path(root()) / "Library.ostr";
        m_prompter = {};
        m_dialogs = {};
        m_keyStore = {};
    }
    void cleanup()
    {
        // The tester goes first so it never outlives the model it watches.
        m_modelTester.reset();
        m_window.reset();
        // Some names are not valid UTF-8, which QTemporaryDir cannot remove.
        std::error_code ec;
        // Some tests remove the write permission; owner rights come back first, or remove_all
        // could not delete the contents. The error code keeps failures here quiet.
        fs::permissions(fs::path(root()), fs::perms::owner_all, ec);
        fs::remove_all(fs::path(root()), ec);
        m_dir.reset();
    }

    // Checks the title, the column headers, multi-row selection and each button's caption, where
    // '&' marks the keyboard mnemonic.
    void showsItsControls()
    {
        openWindow();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Library Manager"));
        QCOMPARE(list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("File Name"));
        QCOMPARE(list()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("File Path"));
        QCOMPARE(list()->selectionMode(), QAbstractItemView::ExtendedSelection);
        const std::vector<std::pair<const char*, const char*>> buttons = {{"cmdAddFile", "Add &File"},
                                                                          {"cmdAddDir", "Add &Dir"},
                                                                          {"cmdRemove", "&Remove"},
                                                                          {"cmdClear", "C&lear"},
                                                                          {"cmdSave", "&Update"},
                                                                          {"cmdClose", "&Close"},
                                                                          {"cmdUnfollow", "&Stop Following"}};
        for (const auto& [name, caption] : buttons) {
            auto* button = m_window->findChild<QPushButton*>(QString::fromUtf8(name));
            QVERIFY2(button != nullptr, name);
            QCOMPARE(button->text(), QString::fromUtf8(caption));
        }
    }

    // Each row gives the file bytes, whether the file exists, and the names, paths and count label
    // expected after loading.
    void loadsTheFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("count");

        // Header says 3, yet all five entries are listed: the reader goes on to the end of the
        // file rather than stopping at the header's count.
        const std::string five = libraryBytes(3, {{"1.jpg", "/p/1.jpg"},
                                                  {"2.jpg", "/p/2.jpg"},
                                                  {"3.jpg", "/p/3.jpg"},
                                                  {"4.jpg", "/p/4.jpg"},
                                                  {"5.jpg", "/p/5.jpg"}});
        QTest::newRow("header says 3, file holds 5")
            << true << five << strings({"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg"})
            << strings({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) << QStringLiteral("Total Files: 5");
        // The second path differs from the first only in letter case, so it is dropped and the
        // first one read is kept.
        QTest::newRow("same path in another letter case")
            << true << libraryBytes(2, {{"A.JPG", "/Pics/A.JPG"}, {"a.jpg", "/pics/a.jpg"}}) << strings({"/Pics/A.JPG"})
            << strings({"A.JPG"}) << QStringLiteral("Total Files: 1");
        const std::string two = libraryBytes(2, {{"a.jpg", "/p/a.jpg"}, {"b.jpg", "/p/b.jpg"}});
        // Cutting 3 bytes leaves the length of "/p/b.jpg" (8) with only 5 bytes after it, so the
        // second entry is dropped and the first survives.
        QTest::newRow("second entry cut short") << true << two.substr(0, two.size() - 3) << strings({"/p/a.jpg"})
                                                << strings({"a.jpg"}) << QStringLiteral("Total Files: 1");
        // A length of 0xFFFF (65535) with only 3 bytes after it lists nothing.
        QTest::newRow("length past the end") << true << libraryBytes(7, {}) + "\xff\xff" + "abc" << QStringList{}
                                             << QStringList{} << QStringLiteral("Total Files: 0");
        QTest::newRow("header only") << true << libraryBytes(0, {}) << QStringList{} << QStringList{}
                                     << QStringLiteral("Total Files: 0");
        QTest::newRow("0 bytes") << true << std::string() << QStringList{} << QStringList{}
                                 << QStringLiteral("Total Files: 0");
        // Eleven bytes: the ten header characters and one count byte, short of the 14-byte header.
        QTest::newRow("half a header") << true << std::string("Ostrand   \x05", 11) << QStringList{} << QStringList{}
                                       << QStringLiteral("Total Files: 0");
        // No file at all: the list is empty, and, as for every row here, no box is shown at load.
        QTest::newRow("missing file") << false << std::string() << QStringList{} << QStringList{}
                                      << QStringLiteral("Total Files: 0");
    }
    // Loading alone must show no box and leave the window enabled; problems are reported
    // separately through reportLoadProblem().
    void loadsTheFile()
    {
        QFETCH(bool, exists);
        QFETCH(std::string, bytes);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, names);
        QFETCH(QString, count);
        if (exists) {
            writeBytes(m_library, bytes);
        }

        openWindow();
        QCOMPARE(countText(), count);
        QAbstractItemModel* model = list()->model();
        QCOMPARE(model->rowCount(), paths.size());
        for (int row = 0; row < paths.size(); ++row) {
            QCOMPARE(model->index(row, 0).data().toString(), names[row]);
            QCOMPARE(model->index(row, 1).data().toString(), paths[row]);
        }
        QVERIFY(m_prompter.boxes.empty());
        QVERIFY(m_window->isEnabled());
    }

    // The count is the rows listed from the start, whatever the header claims.
    void countsTheEntriesReadNotTheHeader_data()
    {
        QTest::addColumn<std::int32_t>("headerCount");
        QTest::newRow("header says -1") << std::int32_t(-1);
        QTest::newRow("header says 1000") << std::int32_t(1000);
        QTest::newRow("header says 0") << std::int32_t(0);
    }
    // Header counts of -1, 1000 and 0 all give "Total Files: 4". The cancelled Add File shows that
    // the count label keeps the four rows read.
    void countsTheEntriesReadNotTheHeader()
    {
        QFETCH(std::int32_t, headerCount);
        writeBytes(m_library, libraryBytes(headerCount, kFour));
        openWindow();
        QCOMPARE(countText(), QStringLiteral("Total Files: 4"));
        // m_dialogs.picture is empty after init(), which the fake hands back as a cancelled
        // choice.
        click("cmdAddFile"); // cancelled
        QCOMPARE(m_dialogs.pictureAsked, 1);
        QCOMPARE(countText(), QStringLiteral("Total Files: 4"));
    }

    // A library of some 300,000 pictures (34 MB) is listed whole and written back byte for byte.
    void aLargeLibraryIsReadAndWrittenBackWhole()
    {
        std::vector<LibraryEntry> entries;
        // 300003 entries of about 118 bytes each: a 14-byte name, a path of about 100 bytes and
        // two 2-byte lengths. That comes to roughly 35 MB, above the 34 MB checked below.
        for (int i = 0; i < 300003; ++i) {
            const std::string name = "IMG_" + std::to_string(100000 + i) + ".jpg";
            entries.push_back({name, "/home/someone/Pictures/Archive/" + std::to_string(2000 + i % 25) +
                                         "/Holidays and family gatherings, scanned album " + std::to_string(i / 500) +
                                         "/" + name});
        }
        // writeLibraryFile reports an error as text; an empty result means the write succeeded.
        QCOMPARE(QString::fromStdString(writeLibraryFile(m_library, entries)), QString());
        const std::string before = fileBytes(m_library);
        QVERIFY2(before.size() > 34 * 1000 * 1000, qPrintable(QString::number(before.size())));

        openWindow();
        QCOMPARE(countText(), QStringLiteral("Total Files: 300003"));
        QVERIFY(m_prompter.boxes.empty());
        QVERIFY(update());
        QVERIFY(m_prompter.boxes.empty());
        QVERIFY(fileBytes(m_library) == before);
    }

    // A library that is there but cannot be read is told, is not taken for an empty one, and is
    // replaced only when the user says so.
    void anUnreadableLibraryIsToldAndReplacedOnlyWhenAsked_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("beyond the size limit") << 0 << QStringLiteral("MB, more than the");
        QTest::newRow("a folder") << 1 << QStringLiteral("it is not a regular file");
    }
    // Kind 0 makes a file larger than the size limit; kind 1 puts a folder where the file should
    // be. Both exist but cannot be read as a library.
    void anUnreadableLibraryIsToldAndReplacedOnlyWhenAsked()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        if (kind == 0) {
            // Sparse: the size is what counts, not the bytes on the disk.
            writeBytes(m_library, libraryBytes(1, {{"a.jpg", "/p/a.jpg"}}));
            // One byte over filelimits::kLibrary; resize_file extends the file without writing the
            // bytes, so the test stays fast.
            fs::resize_file(m_library, filelimits::kLibrary + 1);
        } else {
            fs::create_directory(m_library);
        }
        // The stamp taken now proves later that answering No leaves the file untouched.
        const auto stampBefore = fileStampOf(m_library);
        QVERIFY(stampBefore.has_value());

        openWindow();
        // The box comes from this explicit call, not from opening the window, which loadsTheFile
        // shows is silent.
        m_window->reportLoadProblem();
        VERIFY_BOXES(m_prompter.boxes, {.title = QStringLiteral("Vistrel"),
                                        .opening = QStringLiteral("The library could not be read.\n"),
                                        .parts = {reason},
                                        .icon = Prompter::Icon::Exclamation,
                                        .buttons = Prompter::Buttons::Ok});
        QCOMPARE(countText(), QStringLiteral("Total Files: 0"));

        // Update asks first; No leaves the file as it is.
        m_prompter.boxes.clear();
        m_dialogs.picture = QStringLiteral("/p/new.jpg");
        click("cmdAddFile");
        // Queued after the add click and before the save, so the No answers the replace question
        // that Update asks.
        m_prompter.answers = {Prompter::Answer::No};
        click("cmdSave");
        // With No, no background write was started.
        QVERIFY(!m_window->saving());
        VERIFY_BOXES(m_prompter.boxes, {.title = QStringLiteral("Vistrel"),
                                        .opening = QStringLiteral("The library could not be read, so its pictures "
                                                                  "are not in this list.\n"),
                                        .parts = {QStringLiteral("Do you want to replace the library with this list?")},
                                        .icon = Prompter::Icon::Question,
                                        .buttons = Prompter::Buttons::YesNo});
        QCOMPARE(fileStampOf(m_library), stampBefore);

        // Yes replaces it, where it can be replaced; then the next Update asks no more.
        m_prompter.boxes.clear();
        m_prompter.answers = {Prompter::Answer::Yes};
        // Yes starts the write. For the oversized file, the question is the only box, and the next
        // Update asks nothing more.
        QVERIFY(update());
        if (kind == 0) {
            QCOMPARE(m_prompter.boxes.size(), std::size_t(1));
            QCOMPARE(readLibraryFile(m_library).entries, (std::vector<LibraryEntry>{{"new.jpg", "/p/new.jpg"}}));
            m_prompter.boxes.clear();
            QVERIFY(update());
            QVERIFY(m_prompter.boxes.empty());
        } else {
            // A folder is not replaced: the save says why, and the question stays for the next time.
            QCOMPARE(m_prompter.boxes.size(), std::size_t(2));
            QVERIFY(m_prompter.boxes.back().text.startsWith(QStringLiteral("The library could not be saved.")));
            QVERIFY(fs::is_directory(m_library));
        }
    }

    // Adding a path already listed in another letter case adds nothing. A new path keeps spaces,
    // '#', '%' and quotes, and its last component becomes the name column.
    void addsAFileUnlessItsPathIsListedInAnyCase()
    {
        writeBytes(m_library, libraryBytes(1, {{"A.JPG", "/Pics/A.JPG"}}));
        openWindow();

        m_dialogs.picture = QStringLiteral("/pics/a.jpg");
        click("cmdAddFile");
        QCOMPARE(listedPaths(), (std::vector<std::string>{"/Pics/A.JPG"}));
        QCOMPARE(countText(), QStringLiteral("Total Files: 1"));

        m_dialogs.picture = QStringLiteral("/Pics/Sub dir/#50% \"b\".gif");
        click("cmdAddFile");
        QCOMPARE(listedPaths(), (std::vector<std::string>{"/Pics/A.JPG", "/Pics/Sub dir/#50% \"b\".gif"}));
        QCOMPARE(list()->model()->index(1, 0).data().toString(), QStringLiteral("#50% \"b\".gif"));
        QCOMPARE(countText(), QStringLiteral("Total Files: 2"));
        QVERIFY(m_prompter.boxes.empty());
    }

    void addsEveryPictureOfAFolderTreeOnce()
    {
        // Only picture extensions are taken, compared without regard to case; d.txt and n.jxl.txt
        // are skipped.
        for (const char* f : {"a.JPG", "b.gif", "c.jpeg", "d.txt", "i.webp", "j.HEIC", "k.heif", "l.Avif", "m.JXL",
                              "n.jxl.txt", "sub/e.bmp", "sub/h.PNG", "sub/o.HeIf", "sub/deeper/f.jpg", "zz/g.jpg"}) {
            makeFile(std::string("tree/") + f);
        }
        // b.gif is listed beforehand under TREE/B.GIF, so the scan must treat tree/b.gif as the
        // same path and skip it.
        writeBytes(m_library, libraryBytes(1, {{"b.gif", root() + "/TREE/B.GIF"}}));
        openWindow();

        // Look at the window while the scan runs: the first pass of the event loop happens
        // inside the operation.
        bool enabledDuringScan = true;
        bool waitShown = false;
        // A zero-delay timer fires within the event loop that runs during the scan. So it sees the
        // window disabled and the wait dialog shown with a blank-space title.
        QTimer::singleShot(0, m_window.get(), [&] {
            enabledDuringScan = m_window->isEnabled();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QStringLiteral("dlgWaitL") && w->isVisible()) {
                    waitShown = w->windowTitle() == QStringLiteral(" ");
                }
            }
        });
        m_dialogs.folder = m_dir->path() + QStringLiteral("/tree");
        click("cmdAddDir");
        QVERIFY(!enabledDuringScan);
        QVERIFY(waitShown);
        QVERIFY(m_window->isEnabled());

        const std::string t = root() + "/tree/";
        // b.gif is listed already, under its path in capitals
        const std::vector<std::string> expected = {
            root() + "/TREE/B.GIF", t + "a.JPG",      t + "i.webp",   t + "j.HEIC",
            t + "k.heif",           t + "l.Avif",     t + "m.JXL",    t + "sub/e.bmp",
            t + "sub/h.PNG",        t + "sub/o.HeIf", t + "zz/g.jpg", t + "sub/deeper/f.jpg"};
        // The order is breadth first, with names sorted in each level: the files of tree, then
        // those of sub and zz, then sub/deeper. With b.gif already present, that makes 12 rows.
        QCOMPARE(listedPaths(), expected);
        QCOMPARE(countText(), QStringLiteral("Total Files: 12"));

        // Scanning the same folder again adds nothing, since every path found is already listed.
        click("cmdAddDir");
        QCOMPARE(listedPaths(), expected);

        // An empty folder is how the fake reports a cancelled dialog.
        m_dialogs.folder.clear(); // cancelled
        click("cmdAddDir");
        QCOMPARE(listedPaths(), expected);
        QCOMPARE(countText(), QStringLiteral("Total Files: 12"));
    }

    QStringList followedShown() const
    {
        QStringList shown;
        auto* followed = m_window->findChild<QListWidget*>(QStringLiteral("lstFollowed"));
        for (int i = 0; i < followed->count(); ++i) {
            shown << followed->item(i)->text();
        }
        return shown;
    }
    // The followed list sits next to the library file.
    fs::path followedFile() const { return m_library.parent_path() / "Followed.txt"; }

    // Adding a folder with following chosen shows it at once without its trailing slash, but
    // Followed.txt is written only by Update.
    void addDirFollowsTheFolderOnUpdateAndRemembersTheChoice()
    {
        makeFile("tree/a.jpg");
        makeFile("tree/sub/b.png");
        openWindow();
        QVERIFY(followedShown().isEmpty());
        QVERIFY(!button("cmdUnfollow")->isEnabled());

        m_dialogs.folder = m_dir->path() + QStringLiteral("/tree/");
        // The fake's answer for the folder dialog's keep-following box; offeredFollowing records
        // what the dialog was given as the remembered choice.
        m_dialogs.follow = true;
        click("cmdAddDir");
        QVERIFY(!m_dialogs.offeredFollowing);
        QCOMPARE(listedPaths(), (std::vector<std::string>{root() + "/tree/a.jpg", root() + "/tree/sub/b.png"}));
        QCOMPARE(followedShown(), QStringList{m_dir->path() + QStringLiteral("/tree")});
        QVERIFY(button("cmdUnfollow")->isEnabled());
        // Nothing is written before Update.
        QVERIFY(!fs::exists(followedFile()));

        // Another program follows a folder meanwhile: the Update keeps it.
        writeBytes(followedFile(), "/elsewhere\n");
        QVERIFY(update());
        QCOMPARE(readFollowedFile(followedFile()), (std::vector<std::string>{"/elsewhere", root() + "/tree"}));
        QCOMPARE(readLibraryFile(m_library).entries.size(), std::size_t{2});

        // The check box comes back as the user left it, and following twice lists the folder once.
        m_dialogs.follow.reset();
        // The remembered choice is now offered, and the folder followed again still appears only
        // once.
        click("cmdAddDir");
        QVERIFY(m_dialogs.offeredFollowing);
        QCOMPARE(followedShown(), QStringList{m_dir->path() + QStringLiteral("/tree")});

        // A new window shows the folders of the file.
        openWindow();
        QCOMPARE(followedShown(), (QStringList{QStringLiteral("/elsewhere"), m_dir->path() + QStringLiteral("/tree")}));
        QVERIFY(m_prompter.boxes.empty());
    }

    // The followed folders the main program could not watch are told once, when the window opens:
    // those still followed, in one box; the list of them is then emptied.
    void tellsOnceTheFoldersTheProgramCannotWatch()
    {
        const std::string tree = root() + "/tree";
        // Two folders are followed, while the notices file names one folder no longer followed and
        // the tree. Only the tree is in both, so only it should be reported.
        writeBytes(followedFile(), encodeFollowedFolders({tree, root() + "/other"}));
        const fs::path notices = m_library.parent_path() / std::string(kFollowNoticesFileName);
        writeBytes(notices, encodeFollowedFolders({root() + "/no longer followed", tree}));

        openWindow();
        m_window->reportLoadProblem();
        QCOMPARE(m_prompter.boxes.size(), std::size_t(1));
        const QString text = m_prompter.boxes.front().text;
        QVERIFY2(text.contains(QFile::decodeName(QByteArray::fromStdString(tree))), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("no longer followed")) && !text.contains(QStringLiteral("/other")),
                 qPrintable(text));
        QCOMPARE(m_prompter.boxes.front().icon, Prompter::Icon::Information);
        // The notices file is emptied once told, so the second reportLoadProblem() below shows
        // nothing.
        QVERIFY(readFollowedFile(notices).empty());

        m_prompter.boxes.clear();
        m_window->reportLoadProblem();
        QVERIFY(m_prompter.boxes.empty());
    }

    void stopFollowingKeepsOrRemovesThePicturesAsChosen_data()
    {
        QTest::addColumn<bool>("removePictures");
        QTest::newRow("pictures stay") << false;
        QTest::newRow("pictures go") << true;
    }
    // Row 1 is the plain tree folder. Its pictures go only when the user answers Yes. t +
    // "2/c.jpg" shares the text prefix but lies in a different folder, so it always stays.
    void stopFollowingKeepsOrRemovesThePicturesAsChosen()
    {
        QFETCH(bool, removePictures);
        const std::string t = root() + "/tree";
        writeBytes(m_library, libraryBytes(4, {{"a.jpg", t + "/a.jpg"},
                                               {"b.jpg", t + "/sub/b.jpg"},
                                               {"c.jpg", t + "2/c.jpg"},
                                               {"d.jpg", "/other/d.jpg"}}));
        writeBytes(followedFile(), t + "2\n" + t + "\n");
        openWindow();
        auto* followed = m_window->findChild<QListWidget*>(QStringLiteral("lstFollowed"));
        followed->setCurrentRow(1);
        m_prompter.answers.push_back(removePictures ? Prompter::Answer::Yes : Prompter::Answer::No);
        click("cmdUnfollow");
        QCOMPARE(m_prompter.boxes.size(), std::size_t{1});
        QCOMPARE(m_prompter.boxes[0].buttons, Prompter::Buttons::YesNo);
        QVERIFY(m_prompter.boxes[0].text.contains(QFile::decodeName(t.c_str())));
        QCOMPARE(followedShown(), QStringList{QFile::decodeName((t + "2").c_str())});
        const std::vector<std::string> expected =
            removePictures ? std::vector<std::string>{t + "2/c.jpg", "/other/d.jpg"}
                           : std::vector<std::string>{t + "/a.jpg", t + "/sub/b.jpg", t + "2/c.jpg", "/other/d.jpg"};
        QCOMPARE(listedPaths(), expected);
        // Stopping following changes the window at once, while Followed.txt still holds both
        // folders until Update writes it.
        QCOMPARE(readFollowedFile(followedFile()), (std::vector<std::string>{t + "2", t}));
        QVERIFY(update());
        QCOMPARE(readFollowedFile(followedFile()), std::vector<std::string>{t + "2"});
    }

    void addFileOffersWhatAddDirTakes()
    {
        // The Add File filter offers the same extensions the folder scan accepts.
        QCOMPARE(QtLibraryDialogs::pictureFilter(),
                 QStringLiteral("Image Files (*.jpg *.bmp *.gif *.png *.webp *.heic *.heif *.avif *.jxl)"));
    }

    // The real folder dialog carries the check box, first set as remembered, and gives back the
    // folder and the box as the user left them.
    void folderDialogOffersToKeepFollowing()
    {
        makeFile("tree/a.jpg");
        const QString folder = m_dir->path() + QStringLiteral("/tree");
        // Runs once for each remembered value. `offered` starts as the opposite, so a dialog
        // without the check box fails the comparison.
        for (const bool remembered : {false, true}) {
            bool offered = !remembered;
            QString caption;
            // Fires once chooseFolder's dialog runs its own event loop; it waits for a visible
            // QFileDialog before working with it.
            QTimer::singleShot(0, [&] {
                QFileDialog* dialog = nullptr;
                QVERIFY(QTest::qWaitFor([&] {
                    for (QWidget* w : QApplication::topLevelWidgets()) {
                        if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) {
                            dialog = d;
                        }
                    }
                    return dialog != nullptr;
                }));
                auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("chkKeepFollowing"));
                // Without the box the dialog is rejected, leaving the caption empty so the checks
                // below fail instead of hanging.
                if (box == nullptr) {
                    dialog->reject();
                    return;
                }
                offered = box->isChecked();
                caption = box->text();
                // Flipping the box means the returned keepFollowing must be the opposite of what
                // was remembered.
                box->setChecked(!box->isChecked());
                dialog->selectFile(folder);
                static_cast<QDialog*>(dialog)->accept();
            });
            QtLibraryDialogs dialogs;
            const LibraryDialogs::FolderChoice choice = dialogs.chooseFolder(nullptr, remembered);
            QCOMPARE(caption, QStringLiteral("Keep following this folder"));
            QCOMPARE(offered, remembered);
            QCOMPARE(choice.keepFollowing, !remembered);
            // Compared as canonical paths, so two spellings of the same folder match.
            QCOMPARE(QFileInfo(choice.folder).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
        }
    }

    void removesEverySelectedRow_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("two adjacent rows") << QList<int>{1, 2} << strings({"/pics/a.jpg", "/pics/d.jpg"});
        QTest::newRow("first and third") << QList<int>{0, 2} << strings({"/pics/b.jpg", "/pics/d.jpg"});
        QTest::newRow("every row") << QList<int>{0, 1, 2, 3} << QStringList{};
        QTest::newRow("none") << QList<int>{} << strings({"/pics/a.jpg", "/pics/b.jpg", "/pics/c.jpg", "/pics/d.jpg"});
    }
    // Rows are selected one at a time as whole rows. The "none" row checks that Remove with
    // nothing selected keeps all four.
    void removesEverySelectedRow()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, kept);
        writeBytes(m_library, libraryBytes(4, kFour));
        openWindow();
        for (int row : selected) {
            list()->selectionModel()->select(list()->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        click("cmdRemove");
        QStringList paths;
        for (const std::string& p : listedPaths()) {
            paths << QString::fromStdString(p);
        }
        QCOMPARE(paths, kept);
        QCOMPARE(countText(), QStringLiteral("Total Files: ") + QString::number(kept.size()));
        QVERIFY(m_window->isEnabled());

        // A removed path can be added again.
        if (!selected.isEmpty()) {
            m_dialogs.picture = QString::fromStdString(kFour[static_cast<std::size_t>(selected.front())].path);
            click("cmdAddFile");
            QCOMPARE(list()->model()->rowCount(), kept.size() + 1);
        }
    }

    // After Clear and Update the file is just the 14-byte header with a count of zero.
    void clearThenUpdateLeavesAnEmptyLibrary()
    {
        writeBytes(m_library, libraryBytes(4, kFour));
        openWindow();
        click("cmdClear");
        QCOMPARE(list()->model()->rowCount(), 0);
        QCOMPARE(countText(), QStringLiteral("Total Files: 0"));
        QVERIFY(update());
        QCOMPARE(fileBytes(m_library), std::string("Ostrand   \0\0\0\0", 14));
        QVERIFY(m_prompter.boxes.empty());
    }

    void updateWritesTheRowsAsFound()
    {
        // The header says 9 over four entries; after Update it says 5, the rows actually written.
        writeBytes(m_library, libraryBytes(9, kFour));
        openWindow();
        // The file name holds a newline and the byte 0xFF, which is not valid UTF-8. It must be
        // written back byte for byte.
        makeFile("odd/n\nl \xff.jpg");
        m_dialogs.folder = m_dir->path() + QStringLiteral("/odd");
        click("cmdAddDir");
        QVERIFY(update());

        std::vector<LibraryEntry> expected = kFour;
        expected.push_back({"n\nl \xff.jpg", root() + "/odd/n\nl \xff.jpg"});
        QCOMPARE(fileBytes(m_library), libraryBytes(5, expected));
    }

    // Close without Update hides the window and leaves the file's bytes unchanged, even after
    // Clear.
    void closingWithoutUpdateLeavesTheFile()
    {
        const std::string bytes = libraryBytes(4, kFour);
        writeBytes(m_library, bytes);
        openWindow();
        click("cmdClear");
        click("cmdClose");
        QVERIFY(!m_window->isVisible());
        QCOMPARE(fileBytes(m_library), bytes);
    }

    void failedUpdateTellsTheUserAndKeepsRowsAndFile()
    {
        const std::string bytes = libraryBytes(4, kFour);
        writeBytes(m_library, bytes);
        openWindow();
        list()->selectionModel()->select(list()->model()->index(0, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        click("cmdRemove");

        // The folder becomes read-only; as root, the write runs as another user so that counts.
        fs::permissions(fs::path(root()), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        {
            // Switches the effective user to test::kNobody until the end of the scope. A root run
            // that cannot switch is skipped, since root would write anyway.
            test::EffectiveUser nobody(test::kNobody);
            if (!nobody.permissionsApply()) {
                QSKIP("running as root without the right to switch user; root writes any folder");
            }
            QVERIFY(update());
        }

        // On failure the file keeps its old bytes and the window keeps the rows left after Remove.
        QCOMPARE(fileBytes(m_library), bytes);
        QCOMPARE(listedPaths(), (std::vector<std::string>{"/pics/b.jpg", "/pics/c.jpg", "/pics/d.jpg"}));
        QVERIFY(m_window->isEnabled());
        VERIFY_BOXES(m_prompter.boxes, {.title = QStringLiteral("Vistrel"),
                                        .opening = QStringLiteral("The library could not be saved.\n"),
                                        .buttons = Prompter::Buttons::Ok});
        // The box must give a reason after its opening line.
        QVERIFY2(m_prompter.boxes.front().text.size() > QStringLiteral("The library could not be saved.\n").size(),
                 "no reason given");
    }

    // A library file the user made read-only is not replaced, even by root, and the box says why.
    void readOnlyLibraryIsNotSavedAndTheBoxSaysWhy()
    {
        const std::string bytes = libraryBytes(4, kFour);
        writeBytes(m_library, bytes);
        // Only the file is read-only; the folder stays writable, and even so the file is not
        // replaced.
        fs::permissions(fs::path(m_library), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        openWindow();
        click("cmdClear");
        QVERIFY(update());

        QCOMPARE(fileBytes(m_library), bytes);
        VERIFY_BOXES(m_prompter.boxes, {.opening = QStringLiteral("The library could not be saved.\n"),
                                        .parts = {QStringLiteral("read-only")},
                                        .icon = Prompter::Icon::Exclamation});
    }

    // Another program of the user holds the folder's lock while Update is clicked. The write waits
    // for it off the window's thread: the window answers clicks meanwhile, a second Update starts
    // nothing, and Close waits for the write. A lock freed within the patience lets the rows as
    // they were at the click be saved; one held past it leaves the file and tells the user.
    void updateWaitsForAHeldLockWithTheWindowUsable_data()
    {
        // A value of -1 means the lock stays held until the save has given up.
        QTest::addColumn<int>("releaseAfterMs"); // -1: held until the save has given up
        QTest::addColumn<bool>("closeMeanwhile");
        QTest::newRow("lock freed soon") << 300 << false;
        QTest::newRow("lock freed soon, Close clicked meanwhile") << 300 << true;
        QTest::newRow("lock held past the patience, Close clicked meanwhile") << -1 << true;
    }
    void updateWaitsForAHeldLockWithTheWindowUsable()
    {
        QFETCH(int, releaseAfterMs);
        QFETCH(bool, closeMeanwhile);
        const std::string bytes = libraryBytes(4, kFour);
        writeBytes(m_library, bytes);
        openWindow();
        click("cmdClear");

        // A helper process holds the library's lock. The environment variable picks its mode, it
        // prints "held" once the lock is taken, and closing its input lets it go.
        QProcess holder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("hold-file-lock"));
        holder.setProcessEnvironment(environment);
        holder.start(QStringLiteral(VISTREL_TEST_HELPER), {QFile::decodeName(m_library.c_str())});
        QVERIFY(holder.waitForStarted() && holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArrayLiteral("held"));
        auto release = [&holder] {
            holder.closeWriteChannel();
            holder.waitForFinished(10000);
        };

        QElapsedTimer sinceClick;
        sinceClick.start();
        click("cmdSave");
        // The click must return within 200 ms, since the wait for the lock happens off the
        // window's thread.
        QVERIFY2(sinceClick.elapsed() < 200, "Update held the window's thread");
        QVERIFY(m_window->saving());
        QVERIFY(!button("cmdSave")->isEnabled());
        QCOMPARE(m_window->cursor().shape(), Qt::BusyCursor);

        // A click that goes through the event loop is answered while the write waits.
        m_dialogs.picture = QStringLiteral("/pics/new.jpg");
        // A queued click goes through the event loop, as a user's would, and must be answered
        // within 200 ms while the write waits.
        QMetaObject::invokeMethod(button("cmdAddFile"), &QPushButton::click, Qt::QueuedConnection);
        QElapsedTimer sinceAdd;
        sinceAdd.start();
        // One row, because Clear emptied the list before Update and one picture was added since.
        QVERIFY2(QTest::qWaitFor([this] { return m_window->model().listedRows() == 1; }, 200),
                 "the window did not answer a click within 200 ms while Update waited for the lock");
        // Called directly while a save runs; it must not start a second write.
        m_window->saveLibrary(); // a second Update meanwhile is not started
        if (closeMeanwhile) {
            click("cmdClose");
            // Close is refused while the rows are being written.
            QVERIFY2(m_window->isVisible(), "the window closed while its rows were being written");
        }

        if (releaseAfterMs >= 0) {
            QTest::qWait(releaseAfterMs);
            QVERIFY(m_window->saving());
            release();
        }
        // The second release() frees the lock in the held case; in the other rows the helper has
        // already finished.
        const bool finished = QTest::qWaitFor([this] { return !m_window->saving(); }, 15000);
        const qint64 waited = sinceClick.elapsed();
        release();
        QVERIFY(finished);
        QVERIFY(button("cmdSave")->isEnabled());
        QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
        // Whatever happened, the rows of the window stay as the user left them.
        QCOMPARE(listedPaths(), std::vector<std::string>{"/pics/new.jpg"});

        if (releaseAfterMs >= 0) {
            // The rows as they were at the click, once; the row added afterwards waits for the next Update.
            QCOMPARE(fileBytes(m_library), libraryBytes(0, {}));
            QVERIFY(m_prompter.boxes.empty());
            // A Close clicked during the write takes effect once the write has finished.
            QCOMPARE(m_window->isVisible(), !closeMeanwhile);
        } else {
            // The save must have waited out kFileLockPatience, with 100 ms of slack for timing.
            QVERIFY2(waited >= std::chrono::milliseconds(kFileLockPatience).count() - 100,
                     "the save gave up before the lock's patience had passed");
            QCOMPARE(fileBytes(m_library), bytes);
            VERIFY_BOXES(m_prompter.boxes, {.opening = QStringLiteral("The library could not be saved.\n"),
                                            .parts = {QStringLiteral("another program")}});
            // A save that failed keeps the window, and its rows, open.
            QVERIFY(m_window->isVisible());
            // With the lock now free, a retried Update writes the one row now listed.
            QVERIFY(update());
            QCOMPARE(fileBytes(m_library), libraryBytes(1, {{"new.jpg", "/pics/new.jpg"}}));
        }
    }

    // The wait dialog has a blank-space title, stays on top, is centred within 8 pixels, and
    // ignores close and Escape until allowExit is set.
    void waitDialogRefusesToCloseUntilAllowed()
    {
        dlgWaitL dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral(" "));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblWait"))->text(),
                 QStringLiteral("Please wait while processing..."));
        QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const QPoint centre = dialog.screen()->geometry().center();
        // The window frame may be unknown when the dialog is first placed: allow for its width.
        QVERIFY2((dialog.frameGeometry().center() - centre).manhattanLength() <= 8, "not centred on the screen");

        QVERIFY(!dialog.close());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        dialog.allowExit = true;
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
    }

    // Each row gives the argument text, the lock state the fake will report, whether start-up
    // proceeds, and the box expected (empty text means no box).
    void startsOnlyWithItsTokenAndAlone_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("lock");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");

        // Enum values are stored as ints in the data columns and cast back in the test.
        const int acquired = static_cast<int>(InstanceLock::State::Acquired);
        const QString component = QStringLiteral("Ostrand.exe is a component and cannot run directly.");
        const int critical = static_cast<int>(Prompter::Icon::Critical);
        // The exact token, even with text after it, starts the program. Another letter case, a
        // leading blank or no argument gets the component box with an empty title.
        QTest::newRow("token") << QStringLiteral("..::oqkr::..SfcipwBelpEjxm") << acquired << true << QString()
                               << QString() << 0;
        QTest::newRow("token and more") << QStringLiteral("..::oqkr::..SfcipwBelpEjxm-12 x") << acquired << true
                                        << QString() << QString() << 0;
        QTest::newRow("token in another case")
            << QStringLiteral("..::OQKR::..SfcipwBelpEjxm") << acquired << false << QString() << component << critical;
        QTest::newRow("no argument") << QString() << acquired << false << QString() << component << critical;
        QTest::newRow("token after a blank")
            << QStringLiteral(" ..::oqkr::..SfcipwBelpEjxm") << acquired << false << QString() << component << critical;
        QTest::newRow("second library manager")
            << QStringLiteral("..::oqkr::..SfcipwBelpEjxm") << static_cast<int>(InstanceLock::State::AlreadyExists)
            << false << QStringLiteral("Vistrel") << QStringLiteral("Library Manager is already running.")
            << static_cast<int>(Prompter::Icon::Information);
        QTest::newRow("lock unavailable")
            << QStringLiteral("..::oqkr::..SfcipwBelpEjxm") << static_cast<int>(InstanceLock::State::Failed) << false
            << QStringLiteral("Vistrel")
            << QStringLiteral("Library Manager cannot start, because it cannot make sure that only one copy of it "
                              "runs: the folder /tmp/vistrel-1000 belongs to another user.")
            << critical;
    }
    void startsOnlyWithItsTokenAndAlone()
    {
        QFETCH(QString, arguments);
        QFETCH(int, lock);
        QFETCH(bool, starts);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, icon);

        test::FakeInstanceLock fakeLock;
        fakeLock.next = static_cast<InstanceLock::State>(lock);
        const std::string argumentText = arguments.toStdString();
        // The program name passed in is what the component box shows, followed by ".exe".
        QCOMPARE(mayStartLibraryManager(argumentText, QStringLiteral("Ostrand"), m_prompter, fakeLock), starts);
        if (text.isEmpty()) {
            VERIFY_BOXES(m_prompter.boxes);
        } else {
            VERIFY_BOXES(m_prompter.boxes, {.title = title,
                                            .text = text,
                                            .icon = static_cast<Prompter::Icon>(icon),
                                            .buttons = Prompter::Buttons::Ok});
        }
        // The lock is tried only when the token was accepted: either start-up went ahead, or the
        // box with a title came from the lock's state. The fake then records one attempt on
        // "OstrMutex".
        const bool tokenAccepted = starts || !title.isEmpty();
        QCOMPARE(fakeLock.acquired,
                 tokenAccepted ? std::vector<QString>{QStringLiteral("OstrMutex")} : std::vector<QString>{});
    }
};

// Widgets need a QApplication. qExec runs each private slot with init() before it and cleanup()
// after it, and each _data slot feeds its test's rows.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    LibraryManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LibraryManagerTest.moc"
