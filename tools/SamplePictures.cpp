/*
 * Paints six sample pictures with QPainter and returns them, each with the file name and format it
 * is saved under, from paintSamplePictures. Each painter function builds its scene back to front:
 * a gradient background first, then details, then foreground shapes, so later fills cover earlier
 * ones. The ridge and stars helpers are shared by the landscape and night scenes. Every random
 * value comes from a QRandomGenerator with its own fixed seed (1 to 4), so each run draws the same
 * sequence of positions and sizes.
 */
#include "SamplePictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>
#include <numbers>

namespace vistrel {

namespace {

QImage canvas(int width, int height)
{
    // RGB32 has no alpha channel, so translucent brushes blend onto the black fill instead of
    // leaving see-through pixels in the saved file.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// A ridge line across the picture made of a few sine waves, closed down to the bottom edge.
QPainterPath ridge(int width, int height, double base, double amplitude, double phase, int waves)
{
    // Starting at the bottom-left corner, and later closing through the bottom-right one, makes
    // the filled area everything below the ridge line.
    QPainterPath path(QPointF(0, height));
    // The line is sampled every 8 pixels; if width is not a multiple of 8, the closing lineTo to
    // the bottom-right corner covers the last gap.
    for (int x = 0; x <= width; x += 8) {
        // t runs from 0 at the left edge to pi * waves at the right, so `waves` counts half
        // periods of the main sine; waves 3 gives t = 3 pi at the edge.
        const double t = static_cast<double>(x) / width * std::numbers::pi * waves;
        // The weights 0.6, 0.3 and 0.1 add up to 1, so y stays within base ± amplitude; the aurora
        // ridge (base 576, amplitude 70) stays between 506 and 646.
        const double y = base - amplitude * (0.6 * std::sin(t + phase) + 0.3 * std::sin(2.3 * t + 2 * phase) +
                                             0.1 * std::sin(5.1 * t + phase));
        path.lineTo(x, y);
    }
    path.lineTo(width, height);
    path.closeSubpath();
    return path;
}

// Each dot takes four random draws in a fixed order, so changing the count or the order changes
// every later value from the same generator.
void stars(QPainter& painter, QRandomGenerator& random, int width, int height, int count)
{
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = random.bounded(width);
        const double y = random.bounded(height);
        // Radius between 0.6 and 2.2 pixels.
        const double size = 0.6 + random.bounded(1.6);
        // Alpha between 90 and 254, so some stars are faint.
        painter.setBrush(QColor(255, 255, 240, 90 + random.bounded(165)));
        painter.drawEllipse(QPointF(x, y), size, size);
    }
}

QImage eveningHills()
{
    const int w = 1600, h = 1000;
    QImage image = canvas(w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The gradient ends at three quarters of the height; below that Qt's default pad spread
    // repeats the last colour.
    QLinearGradient sky(0, 0, 0, h * 0.75);
    sky.setColorAt(0.0, QColor(22, 28, 74));
    sky.setColorAt(0.45, QColor(122, 66, 128));
    sky.setColorAt(0.8, QColor(238, 128, 92));
    sky.setColorAt(1.0, QColor(255, 196, 120));
    painter.fillRect(image.rect(), sky);

    QRandomGenerator random(1);
    // Stars only in the top 300 rows, where the sky is darkest.
    stars(painter, random, w, static_cast<int>(h * 0.3), 120);

    // With a radius of 350, the stops at 0.12 and 0.16 make a bright disc of about 42 to 56 pixels
    // that then fades out to full transparency at the rim.
    QRadialGradient glow(QPointF(w * 0.68, h * 0.56), h * 0.35);
    glow.setColorAt(0.0, QColor(255, 240, 190, 255));
    glow.setColorAt(0.12, QColor(255, 220, 150, 230));
    glow.setColorAt(0.16, QColor(255, 190, 120, 110));
    glow.setColorAt(1.0, QColor(255, 150, 100, 0));
    painter.fillRect(image.rect(), glow);

    const QColor hills[] = {QColor(150, 84, 120), QColor(104, 58, 102), QColor(66, 38, 80), QColor(34, 22, 50)};
    // Hills are drawn back to front: each later one sits lower, is flatter and darker and has more
    // waves; i = 0 has base 620, amplitude 90 and 2 waves, i = 3 has base 890, amplitude 54 and 5
    // waves.
    for (int i = 0; i < 4; ++i) {
        QLinearGradient shade(0, h * (0.5 + 0.1 * i), 0, h);
        shade.setColorAt(0.0, hills[i]);
        shade.setColorAt(1.0, hills[i].darker(160));
        painter.fillPath(ridge(w, h, h * (0.62 + 0.09 * i), h * (0.09 - 0.012 * i), 1.3 * i, 2 + i), shade);
    }
    return image;
}

QImage oceanWaves()
{
    const int w = 1920, h = 1080;
    QImage image = canvas(w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h * 0.5);
    sky.setColorAt(0.0, QColor(70, 140, 210));
    sky.setColorAt(1.0, QColor(200, 228, 245));
    // Sky and sea each fill one half; the clouds are painted between them, on the sky.
    painter.fillRect(QRectF(0, 0, w, h * 0.5), sky);

    // Soft clouds: overlapping translucent discs.
    QRandomGenerator random(2);
    painter.setPen(Qt::NoPen);
    for (int cloud = 0; cloud < 6; ++cloud) {
        const QPointF centre(random.bounded(w), h * (0.08 + random.bounded(0.25)));
        for (int puff = 0; puff < 9; ++puff) {
            // Puffs scatter up to 130 pixels sideways and 25 up or down around the cloud centre.
            const QPointF at = centre + QPointF(random.bounded(260.0) - 130, random.bounded(50.0) - 25);
            const double r = 40 + random.bounded(50.0);
            QRadialGradient soft(at, r);
            soft.setColorAt(0.0, QColor(255, 255, 255, 150));
            soft.setColorAt(1.0, QColor(255, 255, 255, 0));
            painter.setBrush(soft);
            painter.drawEllipse(at, r, r);
        }
    }

    QLinearGradient sea(0, h * 0.5, 0, h);
    sea.setColorAt(0.0, QColor(30, 110, 160));
    sea.setColorAt(1.0, QColor(8, 40, 80));
    painter.fillRect(QRectF(0, h * 0.5, w, h * 0.5), sea);

    for (int band = 0; band < 14; ++band) {
        // The power 1.6 crowds the bands near the horizon: band 0 lies at y 540, band 7 near 718,
        // band 13 near 1020.
        const double y = h * 0.5 + std::pow(band / 14.0, 1.6) * h * 0.5;
        // Amplitude, pen width and opacity all grow with the band, so nearer crests look larger;
        // band 13 has amplitude 31.6, width 5.55 and alpha 144.
        const double amplitude = 3 + band * 2.2;
        QPainterPath crest;
        crest.moveTo(0, y);
        for (int x = 0; x <= w; x += 6) {
            crest.lineTo(x, y + amplitude * std::sin(x / (40.0 + band * 9) + band * 1.7));
        }
        painter.setPen(QPen(QColor(220, 240, 255, 40 + band * 8), 1.0 + band * 0.35));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(crest);
    }

    // The sun comes last so that it lies over sky and clouds.
    QRadialGradient sun(QPointF(w * 0.2, h * 0.18), 70);
    sun.setColorAt(0.0, QColor(255, 255, 230));
    sun.setColorAt(0.7, QColor(255, 250, 200, 230));
    sun.setColorAt(1.0, QColor(255, 250, 200, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(w * 0.2, h * 0.18), 70, 70);
    return image;
}

// Symmetric in both directions, so the edges meet when the picture is laid side by side.
QImage quiltTile()
{
    const int size = 192;
    QImage image = canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), QColor(38, 70, 110));

    const double half = size / 2.0;
    QPainterPath diamond;
    // The diamond's points stop 12 pixels short of each edge, so the background frames it on every
    // side.
    diamond.moveTo(half, 12);
    diamond.lineTo(size - 12, half);
    diamond.lineTo(half, size - 12);
    diamond.lineTo(12, half);
    diamond.closeSubpath();
    painter.fillPath(diamond, QColor(232, 196, 120));

    QRadialGradient centre(QPointF(half, half), half * 0.55);
    centre.setColorAt(0.0, QColor(250, 236, 210));
    centre.setColorAt(1.0, QColor(196, 86, 70));
    painter.setPen(Qt::NoPen);
    painter.setBrush(centre);
    painter.drawEllipse(QPointF(half, half), half * 0.45, half * 0.45);

    painter.setBrush(QColor(90, 150, 160));
    // Only a quarter of each corner disc lies inside the tile; four tiles meeting at a corner
    // complete one disc of radius 30.
    for (const QPointF corner : {QPointF(0, 0), QPointF(size, 0), QPointF(0, size), QPointF(size, size)}) {
        painter.drawEllipse(corner, 30, 30);
    }
    return image;
}

QImage emblem()
{
    const int size = 600;
    QImage image = canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);

    QRadialGradient back(c, size * 0.7);
    back.setColorAt(0.0, QColor(46, 52, 70));
    back.setColorAt(1.0, QColor(14, 16, 24));
    painter.fillRect(image.rect(), back);

    // The first and last stops share one colour, so the conical gradient has no visible seam where
    // it starts, straight up at 90 degrees.
    QConicalGradient ring(c, 90);
    ring.setColorAt(0.0, QColor(255, 120, 90));
    ring.setColorAt(0.33, QColor(250, 210, 90));
    ring.setColorAt(0.66, QColor(90, 200, 170));
    ring.setColorAt(1.0, QColor(255, 120, 90));
    painter.setPen(QPen(QBrush(ring), 26));
    painter.setBrush(Qt::NoBrush);
    // Radius 230 plus half the 26-pixel pen reaches 243, inside the 300-pixel half width.
    painter.drawEllipse(c, 230, 230);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 3));
    painter.drawEllipse(c, 200, 200);

    QPainterPath star;
    // Sixteen points at pi/8 steps, alternating radius 180 and 72, give an eight-pointed star
    // whose first tip points straight up.
    for (int i = 0; i < 16; ++i) {
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 8;
        const double r = i % 2 == 0 ? 180 : 72;
        const QPointF p = c + QPointF(r * std::cos(angle), r * std::sin(angle));
        if (i == 0) {
            star.moveTo(p);
        } else {
            star.lineTo(p);
        }
    }
    star.closeSubpath();
    QLinearGradient gold(c.x(), c.y() - 180, c.x(), c.y() + 180);
    gold.setColorAt(0.0, QColor(255, 236, 160));
    gold.setColorAt(1.0, QColor(210, 130, 40));
    painter.setPen(Qt::NoPen);
    painter.fillPath(star, gold);
    return image;
}

QImage aurora()
{
    const int w = 1280, h = 720;
    QImage image = canvas(w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient night(0, 0, 0, h);
    night.setColorAt(0.0, QColor(6, 10, 30));
    night.setColorAt(1.0, QColor(18, 40, 60));
    painter.fillRect(image.rect(), night);

    QRandomGenerator random(3);
    // Integer arithmetic: stars fill the top 480 rows.
    stars(painter, random, w, h * 2 / 3, 220);

    // Curtains: narrow vertical strokes that fade upwards, hanging from a wavy line.
    for (int x = 0; x < w; x += 3) {
        const double bottom = h * 0.55 + 60 * std::sin(x / 170.0) + 25 * std::sin(x / 53.0);
        const double height = 180 + 90 * std::sin(x / 97.0 + 1.0);
        // The gradient runs upward from the wavy bottom line, so each curtain is strongest at the
        // bottom and transparent at its top.
        QLinearGradient curtain(0, bottom, 0, bottom - height);
        // Green varies between 160 and 240 along the width.
        const int green = 200 + static_cast<int>(40 * std::sin(x / 31.0));
        curtain.setColorAt(0.0, QColor(60, green, 140, 170));
        curtain.setColorAt(0.6, QColor(90, 160, 200, 70));
        curtain.setColorAt(1.0, QColor(150, 80, 200, 0));
        painter.fillRect(QRectF(x, bottom - height, 3, height), curtain);
    }

    // The dark ridge comes last so it covers the stars behind the horizon.
    painter.fillPath(ridge(w, h, h * 0.8, 70, 0.4, 3), QColor(8, 14, 22));
    return image;
}

QImage tallGarden()
{
    const int w = 600, h = 900;
    QImage image = canvas(w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient air(0, 0, 0, h);
    air.setColorAt(0.0, QColor(250, 236, 200));
    air.setColorAt(0.6, QColor(190, 220, 160));
    air.setColorAt(1.0, QColor(70, 130, 70));
    painter.fillRect(image.rect(), air);

    QRandomGenerator random(4);
    const QColor petals[] = {QColor(230, 90, 110), QColor(250, 180, 60), QColor(160, 110, 220), QColor(240, 240, 250)};
    for (int i = 0; i < 11; ++i) {
        // Five random draws per flower: x lies between 40 and 559, keeping petals off the side
        // edges.
        const double x = 40 + random.bounded(w - 80);
        // Flower heads sit between 225 and 630 pixels from the top.
        const double top = h * (0.25 + random.bounded(0.45));
        painter.setPen(QPen(QColor(50, 110, 50), 5, Qt::SolidLine, Qt::RoundCap));
        // The stem starts on the bottom edge up to 20 pixels to either side of the head and bends
        // through a control point at mid height.
        QPainterPath stem(QPointF(x + random.bounded(40.0) - 20, h));
        stem.quadTo(QPointF(x + random.bounded(60.0) - 30, (top + h) / 2), QPointF(x, top));
        painter.drawPath(stem);

        painter.setPen(Qt::NoPen);
        painter.setBrush(petals[i % 4]);
        const double r = 18 + random.bounded(14.0);
        // Six petal centres at 60-degree steps lie r apart, and each petal has radius 0.7 r, so
        // neighbours overlap.
        for (int p = 0; p < 6; ++p) {
            const double angle = p * std::numbers::pi / 3;
            painter.drawEllipse(QPointF(x + r * std::cos(angle), top + r * std::sin(angle)), r * 0.7, r * 0.7);
        }
        painter.setBrush(QColor(250, 210, 80));
        // The centre disc is drawn after the petals so it covers their inner ends.
        painter.drawEllipse(QPointF(x, top), r * 0.5, r * 0.5);
    }
    return image;
}

} // namespace

std::vector<SamplePicture> paintSamplePictures()
{
    // The format strings are what the saving code compares; "GIF" entries go through the project's
    // own GIF writer.
    return {
        {QStringLiteral("Evening Hills.jpg"), "JPG", eveningHills()},
        {QStringLiteral("Ocean Waves.jpg"), "JPG", oceanWaves()},
        {QStringLiteral("Quilt Tile.bmp"), "BMP", quiltTile()},
        {QStringLiteral("Emblem.bmp"), "BMP", emblem()},
        {QStringLiteral("Aurora.gif"), "GIF", aurora()},
        {QStringLiteral("Tall Garden.gif"), "GIF", tallGarden()},
    };
}

} // namespace vistrel
