// The pictures of a preview page decoded for what the view shows of them.
#include "main/window/PreviewPictures.h"
#include "common/PreviewLayout.h"
#include "common/PreviewMarkup.h"
#include "common/PreviewPage.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace vistrel;

class PreviewPicturesTest : public QObject
{
    Q_OBJECT

private slots:
    // A large picture centred on the page at a third of its size spreads far beyond the view: what
    // is decoded for the part the view shows (at the size it is drawn) is what the view would show
    // of the whole picture drawn there.
    void decodesOnlyTheShownPartOfALargePicture()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("large.png"));
        // Red and green count the columns and rows (modulo 256).
        const auto colourAt = [](int x, int y) { return qRgb(x % 256, y % 256, 90); };
        QImage picture(2400, 1800, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, colourAt(x, y));
            }
        }
        QVERIFY(picture.save(file, "PNG"));

        PreviewRequest request;
        request.viewSize = QSize(267, 200);
        request.document = parsePreviewPage(buildPreviewPage(file.toStdString(), 0)); // Center
        request.images.push_back(std::filesystem::path(file.toStdString()));
        const PreviewPictures decoded = decodePreviewPictures(request);

        QCOMPARE(decoded.pictures.size(), std::size_t(1));
        const PreviewPicture& shown = decoded.pictures.front();
        QCOMPARE(shown.rect, QRect(QPoint(0, 0), request.viewSize));
        QCOMPARE(shown.image.size(), request.viewSize);
        // The same pixels as the picture drawn whole at its size on the page, where the view shows it.
        const auto placed = layoutPreview(request.document, {PictureSize{picture.width(), picture.height()}});
        QCOMPARE(placed.size(), std::size_t(1));
        const QRect drawn(placed[0].left, placed[0].top, placed[0].width(), placed[0].height());
        QVERIFY(!QRect(QPoint(0, 0), request.viewSize).contains(drawn));
        const QImage expected = picture.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .copy(shown.rect.translated(-drawn.topLeft()));
        for (const QPoint at : {QPoint(133, 100), QPoint(10, 10), QPoint(250, 190)}) {
            const QRgb got = shown.image.pixel(at);
            const QRgb want = expected.pixel(at);
            QVERIFY2(qAbs(qRed(got) - qRed(want)) <= 8 && qAbs(qGreen(got) - qGreen(want)) <= 8,
                     qPrintable(QStringLiteral("%1,%2: %3 instead of %4")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(got, 0, 16)
                                    .arg(want, 0, 16)));
        }
    }
};

QTEST_GUILESS_MAIN(PreviewPicturesTest)
#include "PreviewPicturesTest.moc"
