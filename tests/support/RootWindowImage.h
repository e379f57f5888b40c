#pragma once

#include <QImage>
#include <QString>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The root window of an X display as the server shows it (with any window drawn over it), or a
// null image when the display cannot be opened.
inline QImage rootWindowImage(const QString& display)
{
    Display* connection = XOpenDisplay(display.toLatin1().constData());
    if (!connection) {
        return {};
    }
    const int width = XDisplayWidth(connection, 0);
    const int height = XDisplayHeight(connection, 0);
    XImage* image = XGetImage(connection, XDefaultRootWindow(connection), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    QImage picture;
    if (image) {
        picture = QImage(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                picture.setPixel(x, y, 0xff000000 | static_cast<QRgb>(XGetPixel(image, x, y)));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(connection);
    return picture;
}
