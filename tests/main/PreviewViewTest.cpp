/*
 * Checks that the preview view draws preview pages as headless Chromium draws the same page, and
 * that it copes with blank targets, unreadable pictures, hostile names and huge pages. init gives
 * each test a fresh view fixed at previewH's size, while the one temporary folder outlives all the
 * tests, so files written there are overwritten or removed before reuse. Pages come from
 * buildPreviewPage through pageFor and are drawn by render, which navigates and waits for
 * loadFinished before grabbing the view. Images are judged either pixel by pixel with isFilledWith
 * or by the summary that compare returns.
 */
#include "main/window/PreviewView.h"
#include "common/PreviewPage.h"
#include "tests/support/EncodedPictures.h"
#include "tests/support/Wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include <sys/stat.h>

using namespace vistrel;

namespace {

// previewH is 4005 by 3000 twips: 267 by 200 pixels at 15 twips a pixel.
constexpr QSize kViewSize(267, 200);
// The page's desktop colour, the #3A6EA5 that the huge page writes too: what the view shows where
// no picture is drawn, which is why the unreadable-picture tests expect a view filled with it.
const QColor kDesktopBlue(0x3A, 0x6E, 0xA5);

// A picture whose every region looks different: colour ramps across and down, and soft waves, so
// that a picture drawn at the wrong place, size or zoom differs a lot while resampling differs
// little.
QImage makePicture(QSize size)
{
    // Red ramps from 0 to about 255 across, green from 0 to about 255 down, and blue is 128 plus
    // up to ±110 of the wave, so it stays between 18 and 238; at the middle column red is 255 ×
    // 0.5, about 127.
    QImage picture(size, QImage::Format_RGB32);
    const double w = size.width();
    const double h = size.height();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Three periods of the sine across the width (period w/3) and two of the cosine down
            // the height (period h/2).
            const double wave =
                std::sin(2 * std::numbers::pi * x / (w / 3)) * std::cos(2 * std::numbers::pi * y / (h / 2));
            picture.setPixel(
                x, y,
                qRgb(static_cast<int>(255 * x / w), static_cast<int>(255 * y / h), static_cast<int>(128 + 110 * wave)));
        }
    }
    return picture;
}

// True only when the file opens and every byte is written; Truncate matters because the same
// Preview.html is rewritten for each row and each position.
bool writeFile(const QString& file, const std::string& bytes)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// The path is turned into the local 8-bit file name bytes; positions in this file are 0 centre, 1
// tile, 2 stretch, and -1 for the page blankPagesDrawWhite treats as empty.
std::string pageFor(const QString& picture, int position)
{
    return buildPreviewPage(QFile::encodeName(picture).toStdString(), position);
}

// Navigates a view of previewH's size and gives back what it drew once the page is complete.
QImage render(PreviewView& view, const QString& target)
{
    // The spy is made before navigate so a loadFinished sent during navigate itself is not missed;
    // only when none came yet does it wait, up to 10 s, giving a null image on timeout.
    QSignalSpy finished(&view, &PreviewView::loadFinished);
    view.navigate(target);
    if (finished.isEmpty() && !finished.wait(10000)) {
        return {};
    }
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Compares each pixel's exact RGB with the colour, with no tolerance.
bool isFilledWith(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != color.rgb()) {
                return false;
            }
        }
    }
    // A null image has no pixels, so the loops pass; this keeps it from counting as filled.
    return !image.isNull();
}

struct Difference
{
    int largest = 0;          // the largest difference of one channel
    double mean = 0;          // the mean of each pixel's largest channel difference
    double overTolerance = 0; // the share of pixels that differ by more than the tolerance
};

// Reads b at a's coordinates, so b must be at least a's size; each pixel counts once, by its
// largest channel difference. With tolerance 16, a pixel whose channels differ by 3, 20 and 5 adds
// 20 to the sum and 1 to over.
Difference compare(const QImage& a, const QImage& b, int tolerance)
{
    Difference d;
    qint64 sum = 0;
    qint64 over = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int diff =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            d.largest = std::max(d.largest, diff);
            sum += diff;
            over += diff > tolerance ? 1 : 0;
        }
    }
    const double pixels = static_cast<double>(a.width()) * a.height();
    d.mean = static_cast<double>(sum) / pixels;
    d.overTolerance = static_cast<double>(over) / pixels;
    return d;
}

} // namespace

class PreviewViewTest : public QObject
{
    Q_OBJECT

private slots:
    // m_dir was made once with the test object, so this fails every test alike if the folder could
    // not be created.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_view = std::make_unique<PreviewView>();
        // A fixed 267 × 200 view makes the view lay pages out at the same size Chromium gets from
        // --window-size.
        m_view->setFixedSize(kViewSize);
    }
    void cleanup() { m_view.reset(); }

    void drawsPagesAsChromiumDoes_data();
    void drawsPagesAsChromiumDoes();
    void blankPagesDrawWhite();
    void picturesThatCannotBeReadDrawNothing();
    void pngAndWebpAreDrawnAsJpegIs_data();
    void pngAndWebpAreDrawnAsJpegIs();
    void picturesWithAColourTableShowTheirColours_data();
    void picturesWithAColourTableShowTheirColours();
    void garbageAndHugePagesAreSurvived();
    void pathsWithOddCharactersAreDrawn_data();
    void pathsWithOddCharactersAreDrawn();
    void hostileNamesShowTheirOwnFileAsChromiumDoes_data();
    void hostileNamesShowTheirOwnFileAsChromiumDoes();
    void theLatestNavigationWins();

private:
    // Looked up on PATH; an empty result makes the Chromium comparisons skip.
    static QString chromium() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }
    // What headless Chromium draws of `page` in a window of previewH's size; a null image (and a
    // failed check) when it drew nothing.
    QImage chromiumShot(const QString& page)
    {
        // Removed first so a screenshot left by the previous row is never read as this run's.
        const QString shot = path(QStringLiteral("chromium.png"));
        QFile::remove(shot);
        QProcess browser;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME points into the temporary folder so the browser writes its own state there.
        environment.insert(QStringLiteral("HOME"), m_dir.path());
        browser.setProcessEnvironment(environment);
        browser.setProcessChannelMode(QProcess::MergedChannels);
        browser.start(chromium(),
                      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                       QStringLiteral("--hide-scrollbars"), QStringLiteral("--screenshot=") + shot,
                       QStringLiteral("--window-size=%1,%2").arg(kViewSize.width()).arg(kViewSize.height()),
                       QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                       QStringLiteral("--disable-sync"), QStringLiteral("--no-first-run"),
                       // A profile of its own, and passwords kept in it: no keyring is asked.
                       QStringLiteral("--user-data-dir=") + path(QStringLiteral("chromium-profile")),
                       QStringLiteral("--password-store=basic"), QUrl::fromLocalFile(page).toString()});
        // A run over 90 s counts as no picture.
        if (!browser.waitForFinished(90000)) {
            qWarning("chromium did not finish");
            return {};
        }
        const QImage expected = QImage(shot).convertToFormat(QImage::Format_RGB32);
        if (expected.isNull()) {
            // With MergedChannels, everything the browser printed is in one stream, logged when no
            // screenshot came.
            qWarning("%s", browser.readAll().constData());
        }
        return expected;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString savePicture(const QString& name, QSize size)
    {
        const QString file = path(name);
        // The format follows the suffix (nullptr), at quality 95; an empty path means saving
        // failed, and callers check for it.
        return makePicture(size).save(file, nullptr, 95) ? file : QString();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PreviewView> m_view;
};

void PreviewViewTest::drawsPagesAsChromiumDoes_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<int>("position");
    // One size larger than the 267 × 200 view and one smaller, each at the three positions: six
    // rows.
    for (const QSize size : {QSize(800, 600), QSize(64, 48)}) {
        const QByteArray name = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
        QTest::newRow(name + " centre") << size << 0;
        QTest::newRow(name + " tile") << size << 1;
        QTest::newRow(name + " stretch") << size << 2;
    }
}

void PreviewViewTest::drawsPagesAsChromiumDoes()
{
    if (chromium().isEmpty()) {
        QSKIP("chromium is not installed (scripts/install-deps.sh installs it): no reference to compare with");
    }
    QFETCH(QSize, pictureSize);
    QFETCH(int, position);

    const QString picture = savePicture(QStringLiteral("picture.jpg"), pictureSize);
    QVERIFY(!picture.isEmpty());
    const QString page = path(QStringLiteral("Preview.html"));
    QVERIFY(writeFile(page, pageFor(picture, position)));

    const QImage expected = chromiumShot(page);
    QVERIFY(!expected.isNull());
    QCOMPARE(expected.size(), kViewSize);

    const QImage drawn = render(*m_view, page);
    QCOMPARE(drawn.size(), kViewSize);

    // 16 per channel allows resampling differences; the checks below need a mean under 2 and under
    // 0.2% of pixels beyond 16, that is about 106 of the 53,400 pixels.
    const Difference d = compare(drawn, expected, 16);
    // With VISTREL_KEEP_RENDERS set, both images of each row are saved there, named after the data
    // tag with blanks as dashes, e.g. 800x600-centre-chromium.png.
    if (!qEnvironmentVariableIsEmpty("VISTREL_KEEP_RENDERS")) {
        const QString keep = qEnvironmentVariable("VISTREL_KEEP_RENDERS");
        QDir().mkpath(keep);
        const QString stem = keep + QLatin1Char('/') +
                             QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        expected.save(stem + QStringLiteral("-chromium.png"));
        drawn.save(stem + QStringLiteral("-view.png"));
    }
    qInfo("largest %d, mean %.2f, over tolerance %.4f", d.largest, d.mean, d.overTolerance);
    QVERIFY2(d.mean < 2.0, qPrintable(QStringLiteral("mean difference %1").arg(d.mean)));
    QVERIFY2(d.overTolerance < 0.002, qPrintable(QStringLiteral("share over tolerance %1").arg(d.overTolerance)));
}

void PreviewViewTest::blankPagesDrawWhite()
{
    const QString empty = path(QStringLiteral("empty.html"));
    QVERIFY(writeFile(empty, pageFor(QStringLiteral("/x.jpg"), -1)));
    const QString picture = savePicture(QStringLiteral("p.jpg"), QSize(64, 48));
    const QString page = path(QStringLiteral("Preview.html"));
    QVERIFY(writeFile(page, pageFor(picture, 2)));

    // The targets are about:blank, the position -1 page, a file that does not exist, a folder and
    // the empty string.
    for (const QString& target :
         {QStringLiteral("about:blank"), empty, path(QStringLiteral("missing.html")), m_dir.path(), QString()}) {
        // A drawn page comes first each time, so a white result cannot be what was left from the
        // previous target.
        QVERIFY(!isFilledWith(render(*m_view, page), Qt::white));
        QVERIFY2(isFilledWith(render(*m_view, target), Qt::white), qPrintable(target));
        // The location is the target exactly as given, even the empty string.
        QCOMPARE(m_view->location(), target);
    }
}

void PreviewViewTest::picturesThatCannotBeReadDrawNothing()
{
    const QString garbage = path(QStringLiteral("garbage.jpg"));
    QVERIFY(writeFile(garbage, std::string("\xFF\xD8\xFF\xE0 this is no picture", 24)));
    const QString deleted = savePicture(QStringLiteral("deleted.jpg"), QSize(64, 48));
    QVERIFY(QFile::remove(deleted));
    const QString fifo = path(QStringLiteral("pipe.jpg"));
    // A pipe with no writer: reading it would wait for one, yet the view must still come back
    // showing only the desktop colour.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QString page = path(QStringLiteral("Preview.html"));
    // Garbage bytes, a removed file, the pipe, an endless device, a folder and an empty path, each
    // at the three positions: 18 renders.
    for (const QString& picture : {garbage, deleted, fifo, QStringLiteral("/dev/zero"), m_dir.path(), QString()}) {
        for (int position : {0, 1, 2}) {
            QVERIFY(writeFile(page, pageFor(picture, position)));
            QVERIFY2(isFilledWith(render(*m_view, page), kDesktopBlue), qPrintable(picture));
        }
    }
}

void PreviewViewTest::pngAndWebpAreDrawnAsJpegIs_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QColor>("centre"); // the desktop colour where nothing may be drawn
    QTest::newRow("PNG") << "green-40x30.png" << QColor(Qt::green);
    QTest::newRow("WebP") << "cyan-30x20.webp" << QColor(Qt::cyan);
    QTest::newRow("animated WebP: its first frame") << "animated-red-then-blue.webp" << QColor(Qt::red);
    QTest::newRow("PNG cut in half") << "truncated-half.png" << kDesktopBlue;
    QTest::newRow("WebP cut in half") << "truncated-half.webp" << kDesktopBlue;
}

void PreviewViewTest::pngAndWebpAreDrawnAsJpegIs()
{
    QFETCH(QString, fixture);
    QFETCH(QColor, centre);
    // Named in capitals: the format is the content's, whatever the name's letters.
    const QString picture = path(fixture.toUpper());
    QVERIFY(QFile::copy(QStringLiteral(VISTREL_TEST_DATA_DIR "/pictures/") + fixture, picture));
    const QString page = path(QStringLiteral("Preview.html"));
    for (int position : {0, 1, 2}) {
        QVERIFY(writeFile(page, pageFor(picture, position)));
        const QImage drawn = render(*m_view, page);
        // The centre pixel, (133, 100), lies on the picture at every position for the readable
        // fixtures.
        QCOMPARE(QColor(drawn.pixel(kViewSize.width() / 2, kViewSize.height() / 2)), centre);
        // For the truncated files nothing at all may be drawn, not only at the centre.
        if (centre == kDesktopBlue) {
            QVERIFY(isFilledWith(drawn, kDesktopBlue));
        }
    }
}

void PreviewViewTest::picturesWithAColourTableShowTheirColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("convert"); // ImageMagick's arguments before the output name
    // Builds ImageMagick's "-size WxH xc:#0000ff", a canvas of plain blue, followed by any extra
    // words.
    const auto blue = [](const char* size, std::initializer_list<const char*> more = {}) {
        QStringList arguments{QStringLiteral("-size"), QString::fromLatin1(size), QStringLiteral("xc:#0000ff")};
        for (const char* word : more) {
            arguments << QString::fromLatin1(word);
        }
        return arguments;
    };
    // What common tools save for a plain colour: a PNG with a 1-bit palette.
    QTest::newRow("1-bit PNG larger than the preview") << "blue.png" << blue("800x600");
    QTest::newRow("1-bit PNG smaller than the preview") << "small.png" << blue("40x30");
    // Two pixels of red and yellow in the top corner make three colours, more than a 1-bit table
    // holds, while the centre stays blue.
    QTest::newRow("2-bit PNG larger than the preview")
        << "two.png"
        << blue("800x600", {"-fill", "red", "-draw", "point 0,0", "-fill", "yellow", "-draw", "point 1,0"});
    QTest::newRow("1-bit BMP larger than the preview") << "blue.bmp" << blue("800x600", {"-type", "Palette"});
}

void PreviewViewTest::picturesWithAColourTableShowTheirColours()
{
    QFETCH(QString, name);
    QFETCH(QStringList, convert);
    const QString picture = path(name);
    // For the BMP row the BMP3: prefix picks that format for the output; the file name itself is
    // unchanged.
    const QString output = name.endsWith(QLatin1String(".bmp")) ? QStringLiteral("BMP3:") + picture : picture;
    std::string log;
    QVERIFY2(vistrel::testing::runTool(QStringLiteral("convert"), convert << output,
                                       QFile::encodeName(picture).toStdString(), &log),
             log.c_str());
    const QString page = path(QStringLiteral("Preview.html"));
    for (int position : {0, 1, 2}) {
        QVERIFY(writeFile(page, pageFor(picture, position)));
        const QImage drawn = render(*m_view, page);
        QCOMPARE(QColor(drawn.pixel(kViewSize.width() / 2, kViewSize.height() / 2)), QColor(0, 0, 255));
        // A second pixel beside the centre, (135, 101), so a picture that is blue at just one
        // point does not pass.
        QCOMPARE(QColor(drawn.pixel(kViewSize.width() / 2 + 2, kViewSize.height() / 2 + 1)), QColor(0, 0, 255));
    }
}

void PreviewViewTest::garbageAndHugePagesAreSurvived()
{
    const QString page = path(QStringLiteral("Preview.html"));
    std::string garbage;
    // 300,000 bytes of (i × 7919) mod 251, values 0 to 250, the same on every run; the page need
    // only yield some image.
    for (unsigned i = 0; i < 300000; ++i) {
        garbage += static_cast<char>((i * 7919u) % 251u);
    }
    QVERIFY(writeFile(page, garbage));
    QVERIFY(!render(*m_view, page).isNull());

    // A page far beyond any preview page is read only as far as the limit: the body colour and
    // the images up to the limit still count, the rest is never looked at.
    std::string huge = "<body style=\"background-color:#3A6EA5\">";
    // About 16 MiB of images, each naming an endless device at 100000 × 100000; the view must
    // still show only the body colour.
    while (huge.size() < 16u * 1024 * 1024) {
        huge += "<img src=\"/dev/zero\" width=\"100000\" height=\"100000\">";
    }
    QVERIFY(writeFile(page, huge));
    QVERIFY(isFilledWith(render(*m_view, page), kDesktopBlue));

    // A page path that names a pipe with no writer must not hold the window up.
    const QString fifo = path(QStringLiteral("pipe.html"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // As a navigation target the pipe draws white, like the other pages that cannot be read.
    QVERIFY(isFilledWith(render(*m_view, fifo), Qt::white));
}

void PreviewViewTest::pathsWithOddCharactersAreDrawn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("quote") << QStringLiteral("say \"cheese\".jpg") << true;
    QTest::newRow("markup characters") << QStringLiteral("a <b> & c.jpg") << true;
    QTest::newRow("blanks") << QStringLiteral("  my picture .jpg") << true;
    QTest::newRow("letters outside ASCII") << QStringLiteral("Überfahrt 湖.jpg") << true;
    QTest::newRow("a lone percent sign") << QStringLiteral("100%.jpg") << true;
    // The page escapes what a URL would read as something else: '#' would begin a fragment and
    // %41 stand for 'A'.
    QTest::newRow("hash") << QStringLiteral("#1.jpg") << true;
    QTest::newRow("escape") << QStringLiteral("x%41.jpg") << true;
}

void PreviewViewTest::pathsWithOddCharactersAreDrawn()
{
    QFETCH(QString, name);
    QFETCH(bool, drawn);
    const QString picture = savePicture(name, QSize(64, 48));
    QVERIFY(!picture.isEmpty());
    const QString page = path(QStringLiteral("Preview.html"));
    QVERIFY(writeFile(page, pageFor(picture, 2)));
    const QImage image = render(*m_view, page);
    // Every row expects a drawn picture, so each name must give something other than the plain
    // desktop colour.
    QCOMPARE(!isFilledWith(image, kDesktopBlue), drawn);
    if (drawn) {
        // The stretched picture's top-left corner is black-ish, its bottom-right yellow-ish.
        QVERIFY(qRed(image.pixel(2, 2)) < 40 && qGreen(image.pixel(2, 2)) < 40);
        QVERIFY(qRed(image.pixel(260, 194)) > 200 && qGreen(image.pixel(260, 194)) > 200);
    }
}

void PreviewViewTest::hostileNamesShowTheirOwnFileAsChromiumDoes_data()
{
    // The name, and the file that it would name were the page to write it as it is.
    QTest::addColumn<QByteArray>("name");
    // An empty neighbour means no second file is written for that row.
    QTest::addColumn<QByteArray>("neighbour");
    QTest::newRow("escape") << QByteArray("%41.jpg") << QByteArray("A.jpg");
    QTest::newRow("entity") << QByteArray("a&amp;b.jpg") << QByteArray("a&b.jpg");
    QTest::newRow("fragment") << QByteArray("p#1.jpg") << QByteArray("p");
    QTest::newRow("query") << QByteArray("q?.jpg") << QByteArray("q");
    QTest::newRow("backslash") << QByteArray("b\\c.jpg") << QByteArray("b/c.jpg");
    QTest::newRow("tab") << QByteArray("t\tab.jpg") << QByteArray("tab.jpg");
    QTest::newRow("line break") << QByteArray("line\nbreak.jpg") << QByteArray("linebreak.jpg");
    QTest::newRow("control character") << QByteArray("c\x01.jpg") << QByteArray();
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9.jpg") << QByteArray();
    QTest::newRow("UTF-8 a browser may misread") << QByteArray("na\xC3\xAFve.jpg") << QByteArray();
    QTest::newRow("quote") << QByteArray("say \"hi\".jpg") << QByteArray();
    QTest::newRow("blank at the end") << QByteArray("end.jpg ") << QByteArray("end.jpg");
}

void PreviewViewTest::hostileNamesShowTheirOwnFileAsChromiumDoes()
{
    if (chromium().isEmpty()) {
        QSKIP("chromium is not installed (scripts/install-deps.sh installs it): no reference to compare with");
    }
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, neighbour);
    const QColor own(20, 200, 40);
    const QColor other(220, 30, 30);
    // Written in a folder of their own, removed by its bytes: QTemporaryDir cannot name them all.
    const std::filesystem::path folder = QFile::encodeName(m_dir.path()).toStdString() + "/names";
    // The destructor runs however the test returns, a failed QVERIFY included; the error_code
    // overload of remove_all reports failure there instead of throwing.
    struct Removal
    {
        std::filesystem::path folder;
        ~Removal()
        {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    } removal{folder};
    const auto write = [&](const QByteArray& file, const QColor& colour) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        image.save(&bytes, "JPEG", 100);
        // The name's bytes are used as they stand; on Linux a backslash is an ordinary byte of one
        // file name.
        const std::filesystem::path target = folder / file.toStdString();
        // Needed for neighbours holding a slash, such as b/c.jpg, whose folder b must exist first.
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary).write(bytes.data().constData(), bytes.data().size());
    };
    write(name, own);
    if (!neighbour.isEmpty()) {
        write(neighbour, other);
    }
    const QString page = path(QStringLiteral("Preview.html"));
    // Stretched (position 2), so the picture covers the whole view and the pixel at (130, 100)
    // comes from whichever file was loaded.
    QVERIFY(writeFile(page, buildPreviewPage((folder / name.toStdString()).string(), 2)));

    // Within 24 per channel of the own colour, leaving room for JPEG's changes to a plain fill.
    const auto isOwn = [&](QRgb pixel) {
        return std::abs(qRed(pixel) - own.red()) < 24 && std::abs(qGreen(pixel) - own.green()) < 24 &&
               std::abs(qBlue(pixel) - own.blue()) < 24;
    };
    const QImage expected = chromiumShot(page);
    QVERIFY(!expected.isNull());
    // Chromium is checked first, so a failure shows whether the reference or the view read another
    // file.
    QVERIFY2(isOwn(expected.pixel(130, 100)), "Chromium shows another picture");
    const QImage drawn = render(*m_view, page);
    QVERIFY2(isOwn(drawn.pixel(130, 100)), "the preview shows another picture");
}

void PreviewViewTest::theLatestNavigationWins()
{
    // The large picture makes the first page's decode slow, so it is still running when the second
    // navigation starts.
    const QString big = savePicture(QStringLiteral("big.jpg"), QSize(3000, 2000));
    const QString small = savePicture(QStringLiteral("small.jpg"), QSize(64, 48));
    const QString first = path(QStringLiteral("first.html"));
    const QString second = path(QStringLiteral("second.html"));
    QVERIFY(writeFile(first, pageFor(big, 2)));
    QVERIFY(writeFile(second, pageFor(small, 1)));

    m_view->navigate(first);
    const QImage drawn = render(*m_view, second);
    // The first page's pictures come back late and must change nothing: wait until every decode
    // the view started has been handed back to it (its watcher is gone).
    QVERIFY(test::waitUntil([this] { return m_view->findChildren<QFutureWatcherBase*>().isEmpty(); }, 30000));
    QCOMPARE(m_view->location(), second);
    // The tile page shows the small picture at its own size from the corner, repeated.
    const QImage tile = makePicture(QSize(64, 48));
    // Grabbed again after the late decodes came back, and it must equal what was drawn when the
    // second page finished.
    const QImage latest = m_view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(latest, drawn);
    // The second tile, at (64, 48) and 64 × 48 in size, must match the picture at its own size:
    // under 1% of pixels beyond 32.
    QVERIFY(compare(latest.copy(64, 48, 64, 48), tile, 32).overTolerance < 0.01);
}

// A full application rather than a GUI-less one, as grabbing the widget needs it.
QTEST_MAIN(PreviewViewTest)
#include "PreviewViewTest.moc"
