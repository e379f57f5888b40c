#pragma once

#include <QImage>

// A picture of four solid quarters (red, green, blue, yellow), so that scaling keeps the middle
// of each quarter exact and a test can tell by pixels where each part of the picture went.
inline QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           x < width / 2 ? (y < height / 2 ? 0xffff0000 : 0xff00ff00)
                                         : (y < height / 2 ? 0xff0000ff : 0xffffff00));
        }
    }
    return image;
}
