#include "RootPixmapBackend.h"

#include "DesktopPicture.h"
#include "common/FileReader.h"
#include "platform/PictureFile.h"

#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// X11 last: its macros (None, Bool, Status) clash with names in Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace vistrel {

namespace {

// Xlib reports errors through one process-wide handler; while a wallpaper is set, errors are
// collected here instead of ending the process.
int s_lastError = 0;

int collectError(Display*, XErrorEvent* event)
{
    s_lastError = event->error_code;
    return 0;
}

class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display) : m_display(display)
    {
        s_lastError = 0;
        m_previous = XSetErrorHandler(&collectError);
    }
    ~ErrorTrap() { XSetErrorHandler(m_previous); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far; true when nothing failed.
    bool clean()
    {
        XSync(m_display, False);
        return s_lastError == 0;
    }
    void forget() { s_lastError = 0; }

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*) = nullptr;
};

struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A RandR monitor: its name (the output's, or the one `xrandr --setmonitor` gave it) and place.
struct RandrMonitor
{
    QString name;
    QRect area;
};

QList<RandrMonitor> randrMonitors(Display* display, Window root)
{
    QList<RandrMonitor> found;
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        return found;
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; i < count; ++i) {
        QString name;
        if (char* atomName = monitors[i].name ? XGetAtomName(display, monitors[i].name) : nullptr) {
            name = QString::fromLocal8Bit(atomName);
            XFree(atomName);
        }
        found.append({name, QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height)});
    }
    if (monitors) {
        XRRFreeMonitors(monitors);
    }
    return found;
}

QList<QRect> areasOf(const QList<RandrMonitor>& monitors)
{
    QList<QRect> areas;
    for (const RandrMonitor& monitor : monitors) {
        areas.append(monitor.area);
    }
    return areas;
}

QList<QRect> monitorAreas(Display* display, Window root)
{
    return areasOf(randrMonitors(display, root));
}

// The pixmap a previous setter left, when both properties name the same one.
Pixmap rootPixmapProperty(Display* display, Window root, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = 0;
    if (XGetWindowProperty(display, root, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &remaining,
                           &data) == Success &&
        data) {
        if (type == XA_PIXMAP && format == 32 && items == 1) {
            pixmap = *reinterpret_cast<Pixmap*>(data);
        }
        XFree(data);
    }
    return pixmap;
}

int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int widthOf(unsigned long mask)
{
    int bits = 0;
    mask >>= shiftOf(mask);
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    return bits;
}

unsigned long channelBits(int value, unsigned long mask)
{
    const int bits = widthOf(mask);
    const unsigned long scaled =
        bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : static_cast<unsigned long>(value) >> (8 - bits);
    return (scaled << shiftOf(mask)) & mask;
}

// Writes `desktop` into `pixmap`: straight from Qt's memory when the visual is the common
// 24-bit true-colour one, pixel by pixel through the visual's masks otherwise.
bool putPicture(Display* display, Pixmap pixmap, const QImage& desktop, Visual* visual, int depth)
{
    const int width = desktop.width();
    const int height = desktop.height();
    const bool direct = (depth == 24 || depth == 32) && visual->red_mask == 0xff0000 &&
                        visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff;
    XImage* image = nullptr;
    std::vector<char> buffer;
    if (direct) {
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                             const_cast<char*>(reinterpret_cast<const char*>(desktop.constBits())),
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                             static_cast<int>(desktop.bytesPerLine()));
        if (image && (image->bits_per_pixel != 32 || image->byte_order != LSBFirst)) {
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (!image) {
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (!image) {
            return false;
        }
        buffer.resize(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height));
        image->data = buffer.data();
        for (int y = 0; y < height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(desktop.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb rgb = line[x];
                XPutPixel(image, x, y,
                          channelBits(qRed(rgb), visual->red_mask) | channelBits(qGreen(rgb), visual->green_mask) |
                              channelBits(qBlue(rgb), visual->blue_mask));
            }
        }
    }
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    image->data = nullptr; // the pixels belong to the QImage or to `buffer`
    XDestroyImage(image);
    return true;
}

// The desktop drawn by `draw` (given the screen's size and monitors) becomes the root window's
// background. A `draw` that gives nothing may say why in `failure`.
template <typename Draw> bool showOnRoot(const QString& displayName, Draw draw, QString& failure)
{
    const QByteArray name = displayName.toLocal8Bit();
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()));
    if (!display) {
        failure = QStringLiteral("cannot open the X display \"%1\"").arg(displayName);
        return false;
    }
    Display* dpy = display.get();
    const int screen = XDefaultScreen(dpy);
    const Window root = XRootWindow(dpy, screen);
    const int width = XDisplayWidth(dpy, screen);
    const int height = XDisplayHeight(dpy, screen);
    const int depth = XDefaultDepth(dpy, screen);
    Visual* visual = XDefaultVisual(dpy, screen);

    const std::optional<QImage> desktop = draw(QSize(width, height), randrMonitors(dpy, root));
    if (!desktop) {
        if (failure.isEmpty()) {
            failure = QStringLiteral("the picture cannot be read");
        }
        return false;
    }

    ErrorTrap trap(dpy);
    const Pixmap pixmap = XCreatePixmap(dpy, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        static_cast<unsigned>(depth));
    if (!trap.clean() || !putPicture(dpy, pixmap, *desktop, visual, depth) || !trap.clean()) {
        failure = QStringLiteral("the X server could not take a %1x%2 picture").arg(width).arg(height);
        XFreePixmap(dpy, pixmap);
        trap.clean();
        return false;
    }

    // Everything that can fail has been done; only now is the previous wallpaper let go. Its
    // setter kept it alive with RetainPermanent, and killing that client frees it.
    const Atom rootProperty = XInternAtom(dpy, "_XROOTPMAP_ID", False);
    const Atom setrootProperty = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
    const Pixmap previous = rootPixmapProperty(dpy, root, rootProperty);
    if (previous && previous == rootPixmapProperty(dpy, root, setrootProperty)) {
        XKillClient(dpy, previous);
        trap.clean(); // a pixmap that is gone already is no failure
        trap.forget();
    }
    XSetWindowBackgroundPixmap(dpy, root, pixmap);
    XClearWindow(dpy, root);
    const unsigned char* id = reinterpret_cast<const unsigned char*>(&pixmap);
    XChangeProperty(dpy, root, rootProperty, XA_PIXMAP, 32, PropModeReplace, id, 1);
    XChangeProperty(dpy, root, setrootProperty, XA_PIXMAP, 32, PropModeReplace, id, 1);
    XSetCloseDownMode(dpy, RetainPermanent);
    if (!trap.clean()) {
        failure = QStringLiteral("the X server refused the new root background");
        return false;
    }
    return true;
}

} // namespace

std::optional<DesktopScreen> x11Screen(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()));
    if (!display) {
        return std::nullopt;
    }
    Display* dpy = display.get();
    const int screen = XDefaultScreen(dpy);
    return DesktopScreen{QSize(XDisplayWidth(dpy, screen), XDisplayHeight(dpy, screen)),
                         monitorAreas(dpy, XRootWindow(dpy, screen))};
}

RootPixmapBackend::RootPixmapBackend(QString displayName) : m_displayName(std::move(displayName)) {}

bool RootPixmapBackend::setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                                     QString& failure)
{
    // The bitmap is read under the same limits as the picture it was written from: a picture that
    // could be applied is also put back.
    const QImage source =
        picture.isNull() ? PictureFile::load(QFile::encodeName(bitmapPath).toStdString()).value_or(QImage()) : picture;
    if (source.isNull()) {
        failure = QStringLiteral("the bitmap %1 cannot be read").arg(bitmapPath);
        return false;
    }
    return showOnRoot(
        m_displayName,
        [&](QSize size, const QList<RandrMonitor>& monitors) -> std::optional<QImage> {
            return composeDesktopPicture(source, size, areasOf(monitors), placement);
        },
        failure);
}

bool RootPixmapBackend::setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                                             const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure)
{
    const auto load = [](const QString& path) {
        return PictureFile::load(QFile::encodeName(path).toStdString()).value_or(QImage());
    };
    const QImage all = load(bitmapPath);
    if (all.isNull()) {
        failure = QStringLiteral("the bitmap %1 cannot be read").arg(bitmapPath);
        return false;
    }
    return showOnRoot(
        m_displayName,
        [&](QSize size, const QList<RandrMonitor>& monitors) -> std::optional<QImage> {
            // The monitors without a picture of their own show the picture of all monitors; the
            // others are drawn over it, each from its own picture alone.
            QList<QRect> others;
            for (const RandrMonitor& monitor : monitors) {
                const bool mine = std::any_of(own.begin(), own.end(), [&](const MonitorWallpaper& wallpaper) {
                    return wallpaper.connector == monitor.name;
                });
                if (!mine) {
                    others.append(monitor.area);
                }
            }
            QImage desktop;
            if (others.isEmpty() && !monitors.isEmpty()) {
                desktop = QImage(size, QImage::Format_RGB32);
                desktop.fill(kDesktopColour);
            } else {
                desktop = composeDesktopPicture(all, size, others, placement);
            }
            QPainter painter(&desktop);
            for (const MonitorWallpaper& wallpaper : own) {
                const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                                  [&](const RandrMonitor& m) { return m.name == wallpaper.connector; });
                if (monitor == monitors.end()) {
                    missing.append(wallpaper.connector);
                    continue;
                }
                // One monitor's picture at a time: no more than one of them is held.
                const QImage picture = wallpaper.pixels.isNull() ? load(wallpaper.bitmapPath) : wallpaper.pixels;
                if (picture.isNull()) {
                    failure = QStringLiteral("the bitmap %1 cannot be read").arg(wallpaper.bitmapPath);
                    return std::nullopt;
                }
                painter.drawImage(monitor->area.topLeft(),
                                  composeDesktopPicture(picture, monitor->area.size(), {}, wallpaper.placement));
            }
            painter.end();
            return desktop;
        },
        failure);
}

std::optional<QImage> RootPixmapBackend::drawFrom(const std::filesystem::path& picturePath, QSize desktopSize,
                                                  const QList<QRect>& monitors, WallpaperPlacement placement)
{
    ++m_decodes;
    const auto pictureSize = PictureFile::probe(picturePath);
    if (!pictureSize) {
        return std::nullopt;
    }
    const ShownPart shown = shownPart(*pictureSize, desktopSize, monitors, placement);
    const auto part = PictureFile::loadPart(picturePath, shown.region, shown.atLeast);
    if (!part) {
        return std::nullopt;
    }
    return composeDesktopPicture(*part, shown.region, *pictureSize, desktopSize, monitors, placement);
}

bool RootPixmapBackend::setWallpaperFrom(const std::filesystem::path& picturePath, WallpaperPlacement placement,
                                         QString& failure)
{
    return showOnRoot(
        m_displayName,
        [&](QSize size, const QList<RandrMonitor>& randr) -> std::optional<QImage> {
            const QList<QRect> monitors = areasOf(randr);
            // The desktop drawn ahead of time serves only for the same file, unchanged since.
            if (const auto stamp = fileStampOf(picturePath)) {
                if (auto prepared = m_prepared.take({picturePath, *stamp, size, monitors, placement})) {
                    return prepared;
                }
            } else {
                m_prepared.clear();
            }
            return drawFrom(picturePath, size, monitors, placement);
        },
        failure);
}

bool RootPixmapBackend::prepareWallpaperFrom(const std::filesystem::path& picturePath, WallpaperPlacement placement)
{
    // What is kept now is for another picture or an older screen: it goes before the new one is
    // drawn, so that at most one desktop is held.
    m_prepared.clear();
    const auto before = fileStampOf(picturePath);
    const auto screen = x11Screen(m_displayName);
    if (!before || !screen) {
        return false;
    }
    std::optional<QImage> desktop = drawFrom(picturePath, screen->size, screen->monitors, placement);
    // A file that changed while it was read is not kept: its pixels may be of either version.
    if (!desktop || fileStampOf(picturePath) != before) {
        return false;
    }
    m_prepared.keep({picturePath, *before, screen->size, screen->monitors, placement}, std::move(*desktop));
    return true;
}

} // namespace vistrel
