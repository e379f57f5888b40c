#pragma once

#include <QImage>
#include <QString>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// An image the server gave, as a picture, the image freed; null for none.
inline QImage pictureOf(XImage* image, int width, int height)
{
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
    return picture;
}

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
    const QImage picture = pictureOf(image, width, height);
    XCloseDisplay(connection);
    return picture;
}

// The wallpaper a root-window setter left (the pixmap _XROOTPMAP_ID names), whatever windows stand
// over it; a null image when there is none or the display cannot be opened.
inline QImage rootPixmapImage(const QString& display)
{
    Display* connection = XOpenDisplay(display.toLatin1().constData());
    if (!connection) {
        return {};
    }
    QImage picture;
    const Window root = XDefaultRootWindow(connection);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(connection, "_XROOTPMAP_ID", True);
    Pixmap pixmap = 0;
    if (property &&
        XGetWindowProperty(connection, root, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &remaining,
                           &data) == Success &&
        data) {
        if (format == 32 && items == 1) {
            pixmap = *reinterpret_cast<Pixmap*>(data);
        }
        XFree(data);
    }
    if (pixmap) {
        const int width = XDisplayWidth(connection, 0);
        const int height = XDisplayHeight(connection, 0);
        picture = pictureOf(XGetImage(connection, pixmap, 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), AllPlanes, ZPixmap),
                            width, height);
    }
    XCloseDisplay(connection);
    return picture;
}
