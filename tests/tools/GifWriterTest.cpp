/*
 * Checks encodeGif by decoding its output with Qt's GIF reader. Indexed pictures must come back
 * with every pixel's colour unchanged, from a single pixel up to random noise. A true-colour
 * picture, which the encoder must reduce and dither, must keep its colour averaged over small
 * blocks. A null image and one too wide for a GIF must give an empty array.
 */
#include "GifWriter.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace vistrel {
namespace {

// Decodes with Qt's own GIF reader, which is what the programs use.
QImage decode(const QByteArray& gif)
{
    QBuffer buffer;
    buffer.setData(gif);
    QImageReader reader(&buffer, "gif");
    return reader.read();
}

// The colour table has `colours` entries, with index i set to (37i, 91i, 173i) modulo 256; for
// example, index 2 gives (74, 182, 90). The pixel at (x, y) gets the index that `pick` returns, so
// `pick` must stay below `colours`.
QImage indexed(int width, int height, int colours, const std::function<int(int, int)>& pick)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) {
        table.push_back(qRgb((i * 37) % 256, (i * 91) % 256, (i * 173) % 256));
    }
    image.setColorTable(table);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, static_cast<uint>(pick(x, y)));
        }
    }
    return image;
}

struct GifCase
{
    const char* what;
    QImage image;
};

TEST(GifWriterTest, qtReadsBackEveryPixel)
{
    // A fixed seed makes the noise cases the same on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    const std::vector<GifCase> cases = {
        {"one pixel", indexed(1, 1, 2, [](int, int) { return 1; })},
        {"two colours", indexed(3, 2, 2, [](int x, int y) { return (x + y) % 2; })},
        {"one colour, long runs", indexed(500, 300, 1, [](int, int) { return 0; })},
        {"gradient of 256", indexed(256, 64, 256, [](int x, int) { return x; })},
        // Noise fills the 4096-code table again and again: every clear and every code width is used.
        {"noise", indexed(400, 300, 256, [&](int, int) { return static_cast<int>(random.bounded(256)); })},
        {"noise of few colours", indexed(333, 257, 5, [&](int, int) { return static_cast<int>(random.bounded(5)); })},
    };
    for (const GifCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage back = decode(encodeGif(c.image));
        ASSERT_EQ(back.size(), c.image.size());
        // Mismatches are counted rather than asserted one by one, so a broken case reports one
        // number instead of up to 120000 failures for the 400 by 300 noise.
        int wrong = 0;
        for (int y = 0; y < back.height(); ++y) {
            for (int x = 0; x < back.width(); ++x) {
                // pixel() on an indexed image returns the table's colour, not the index, so the
                // decoder may order its table differently and still pass.
                wrong += back.pixel(x, y) != c.image.pixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GifWriterTest, reducesTrueColourPicturesToTheirLook)
{
    // Every pixel gets its own colour, 20000 in all, far more than a GIF table holds, so the
    // encoder must choose a palette.
    QImage image(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x, y * 2, 255 - x));
        }
    }
    const QImage back = decode(encodeGif(image));
    ASSERT_EQ(back.size(), image.size());
    // Dithered, so judged by the average over a block rather than pixel by pixel.
    auto average = [](const QImage& picture, int left, int top) {
        // This averages a 10 by 10 block with integer division. At (95, 45) the source gives red
        // 9950/100 = 99, green 99 and blue 155.
        long r = 0, g = 0, b = 0;
        for (int y = top; y < top + 10; ++y) {
            for (int x = left; x < left + 10; ++x) {
                const QRgb pixel = picture.pixel(x, y);
                r += qRed(pixel), g += qGreen(pixel), b += qBlue(pixel);
            }
        }
        return std::array<long, 3>{r / 100, g / 100, b / 100};
    };
    // The blocks are the top-left corner, the middle and the last full block in the bottom-right
    // corner of the 200 by 100 picture.
    for (const auto& [left, top] : {std::pair(0, 0), std::pair(95, 45), std::pair(190, 90)}) {
        const auto want = average(image, left, top);
        const auto got = average(back, left, top);
        for (int i = 0; i < 3; ++i) {
            // Each channel may differ by up to 12 of 255 from the source's average.
            EXPECT_NEAR(got[i], want[i], 12) << left << "," << top << " channel " << i;
        }
    }
}

TEST(GifWriterTest, refusesWhatAGifCannotHold)
{
    EXPECT_TRUE(encodeGif(QImage()).isEmpty());
    // The width exceeds 65535, the largest value a GIF's 16-bit screen width can hold.
    EXPECT_TRUE(encodeGif(QImage(70000, 1, QImage::Format_Indexed8)).isEmpty());
}

} // namespace
} // namespace vistrel
