#include "MainWindowFixture.h"
#include "main/window/PreviewView.h"
#include "main/window/WallListView.h"
#include "platform/SpecialFolders.h"
#include "tests/support/HostilePictures.h"

#include <QBuffer>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace vistrel;
using namespace vistrel::test;
using vistrel::testing::HangGuard;
using vistrel::testing::HostilePicture;

namespace {

namespace fs = std::filesystem;

const QColor kDesktopBlue(0x3A, 0x6E, 0xA5);

// The main window with its real preview and apply, on a library written by the test. The preview
// page is the stretch page, so the picture fills the preview and its colour can be read anywhere.
struct Window
{
    MainWindowFixture fixture;
    std::unique_ptr<frmMain> window;

    explicit Window(const std::vector<LibraryEntry>& entries)
    {
        static_cast<FakeSpecialFolders&>(*fixture.services.specialFolders).folders[SpecialFolders::kAppData] =
            fixture.file(QStringLiteral("data"));
        fixture.writeLibrary(entries);
        fixture.writeSettings({QStringLiteral("wPosition=Stretch"), QStringLiteral("Sequence=Ordered"),
                               QStringLiteral("ChangeInterval=1")});
        window = std::make_unique<frmMain>(fixture.makeCore(), fixture.services);
        fixture.withTray(*window);
        window->start();
    }

    PreviewView* previewH() const { return window->findChild<PreviewView*>(QStringLiteral("previewH")); }
    WallListView* list() const { return window->findChild<WallListView*>(QStringLiteral("WallList")); }
    QComboBox* positions() const { return window->findChild<QComboBox*>(QStringLiteral("cboPosition")); }
    QString bitmap() const { return fixture.file(QStringLiteral("data/Vistrel/Kvdesk.BMP")); }

    // Clicks the row and gives back what the preview drew once its page is complete.
    QImage preview(int row) const
    {
        QSignalSpy finished(previewH(), &PreviewView::loadFinished);
        const QRect item = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, item.center());
        if (list()->selectedRow() != row || (finished.isEmpty() && !finished.wait(20000))) {
            return {};
        }
        return previewH()->grab().toImage();
    }

    // Clicks "Apply" and waits for the apply, which runs in the background, to end.
    void apply() const
    {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnApply")), Qt::LeftButton);
        window->core().finishWork();
    }
};

bool near(QRgb a, const QColor& b)
{
    return std::abs(qRed(a) - b.red()) < 24 && std::abs(qGreen(a) - b.green()) < 24 &&
           std::abs(qBlue(a) - b.blue()) < 24;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// A JPEG of one colour, written under a name given as bytes.
void writePicture(const fs::path& file, const QColor& colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    image.save(&bytes, "JPEG", 100);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data().constData(), bytes.data().size());
}

// A temporary folder that may hold names which are no UTF-8, which QTemporaryDir cannot remove.
class ByteFolder
{
public:
    ByteFolder() : path(QFile::encodeName(m_dir.path()).toStdString()) {}
    ~ByteFolder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
    ByteFolder(const ByteFolder&) = delete;
    ByteFolder& operator=(const ByteFolder&) = delete;

private:
    QTemporaryDir m_dir;

public:
    const fs::path path;
};

} // namespace

class HostileFilesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void hostileNamesShowAndApplyTheirOwnFile();
    void hostilePicturesAreRefusedAtOnceByPreviewAndApplyAlike();
};

void HostileFilesWindowTest::hostileNamesShowAndApplyTheirOwnFile()
{
    const ByteFolder pictures;
    const fs::path& folder = pictures.path;
    // Each name next to the file that it would name if it were read as written: A.jpg for %41.jpg,
    // a&b.jpg for a&amp;b.jpg, "p" for p#1.jpg and q?.jpg, b/c.jpg for b\c.jpg.
    const std::vector<std::string> names = {
        "A.jpg",
        "%41.jpg",
        "a&b.jpg",
        "a&amp;b.jpg",
        "p",
        "p#1.jpg",
        "q",
        "q?.jpg",
        "b/c.jpg",
        "b\\c.jpg",
        "tab\t.jpg",
        "line\nbreak.jpg",
        "caf\xE9.jpg",
        "say \"hi\".jpg",
        "na\xC3\xAFve.jpg",
        "end blank.jpg ",
        "ctrl\x01.jpg",
        "100%.jpg",
    };
    std::vector<LibraryEntry> entries;
    std::vector<QColor> colours;
    for (std::size_t i = 0; i < names.size(); ++i) {
        colours.push_back(QColor::fromHsv(int(i * 360 / names.size()), 255, 230));
        writePicture(folder / names[i], colours.back());
        entries.push_back({"entry " + std::to_string(i), (folder / names[i]).string()});
    }
    Window w(entries);
    QCOMPARE(w.positions()->currentText(), QStringLiteral("Stretch"));

    for (int row = 0; row < int(names.size()); ++row) {
        const QString name = QString::fromUtf8(names[std::size_t(row)]);
        const QImage shown = w.preview(row);
        QVERIFY2(!shown.isNull(), qPrintable(name));
        QVERIFY2(near(shown.pixel(130, 100), colours[std::size_t(row)]),
                 qPrintable(name + QStringLiteral(" previews ") + describe(shown.pixel(130, 100))));

        const std::size_t boxes = w.fixture.prompter->boxes.size();
        w.apply();
        QCOMPARE(w.fixture.prompter->boxes.size(), boxes);
        const QImage applied(w.bitmap(), "BMP");
        QCOMPARE(applied.size(), QSize(40, 30));
        QVERIFY2(near(applied.pixel(20, 15), colours[std::size_t(row)]),
                 qPrintable(name + QStringLiteral(" applies ") + describe(applied.pixel(20, 15))));
    }
}

void HostileFilesWindowTest::hostilePicturesAreRefusedAtOnceByPreviewAndApplyAlike()
{
    const ByteFolder pictures;
    const auto hostile = vistrel::testing::makeHostilePictures(pictures.path, VISTREL_TEST_DATA_DIR);
    std::vector<LibraryEntry> entries;
    for (const HostilePicture& picture : hostile) {
        entries.push_back({picture.what, picture.path.string()});
    }
    Window w(entries);
    const auto pipes = vistrel::testing::pathsOf(hostile);

    for (int row = 0; row < int(hostile.size()); ++row) {
        const HostilePicture& picture = hostile[std::size_t(row)];
        const QString what = QString::fromStdString(picture.what);
        // The guard gives up before the preview's wait does, so a preview held up by a pipe is
        // woken, and fails the test, before the wait ends.
        HangGuard guard(pipes, 10);
        const QImage shown = w.preview(row);
        QVERIFY2(!guard.fired(), qPrintable(what + QStringLiteral(": the preview hung")));
        QVERIFY2(!shown.isNull(), qPrintable(what));
        const bool previewed = !near(shown.pixel(130, 100), kDesktopBlue);

        const std::size_t boxes = w.fixture.prompter->boxes.size();
        w.fixture.desktop->calls.clear();
        w.apply();
        QVERIFY2(!guard.fired(), qPrintable(what + QStringLiteral(": the apply hung")));
        const bool applied = w.fixture.prompter->boxes.size() == boxes;
        QCOMPARE(applied, !w.fixture.desktop->calls.empty());

        QVERIFY2(previewed == applied, qPrintable(what + QStringLiteral(": preview and apply disagree")));
        QVERIFY2(applied == !picture.refused, qPrintable(what));
    }

    // The automatic change goes through them all on its ticks, and each tick ends at once. A
    // picture it cannot apply is told once, not at every tick, until one applies again.
    HangGuard guard(pipes, 10);
    bool toldSinceLastSuccess = false;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::size_t boxes = w.fixture.prompter->boxes.size();
        w.window->core().tick();
        w.window->core().finishWork();
        const HostilePicture& picture = hostile[std::size_t(w.window->core().currentIndex() - 1)];
        const bool told = w.fixture.prompter->boxes.size() > boxes;
        QVERIFY2(told == (picture.refused && !toldSinceLastSuccess), picture.what.c_str());
        toldSinceLastSuccess = picture.refused;
    }
    QVERIFY(!guard.fired());
}

QTEST_MAIN(HostileFilesWindowTest)
#include "HostileFilesWindowTest.moc"
