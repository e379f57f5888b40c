#pragma once

#include "DesktopBackend.h"

#include <QSize>
#include <QStringList>

#include <functional>

namespace vistrel {

// The desktops that keep their wallpaper in GSettings (GNOME, Unity, Budgie, Cinnamon, MATE),
// set through the gsettings tool.
class GSettingsBackend : public DesktopBackend
{
public:
    struct Layout
    {
        QString name;
        QString schema;
        QStringList pictureKeys;         // every key must name the picture
        QStringList optionalPictureKeys; // set too where the schema has them
        bool plainPath = false;          // a path rather than a file:// URI
        QString optionsKey;
        QString slideshowSchema; // a slideshow that would replace our picture, switched off
        QString slideshowKey;
        // The desktop's own tiling is broken: the tiled screen is drawn into the bitmap instead.
        bool drawsTiles;
    };
    // The whole desktop's size in device pixels; empty where it is not known.
    using DesktopSize = std::function<QSize()>;
    // A monitor by its connector and its place in device pixels, from the desktop's top-left.
    struct MonitorArea
    {
        QString connector;
        QRect area;
    };
    // The monitors of the session; none where they are not known.
    using MonitorAreas = std::function<QList<MonitorArea>()>;

    static Layout gnome();
    static Layout cinnamon();
    static Layout mate();

    explicit GSettingsBackend(Layout layout, DesktopSize desktopSize = screensSize,
                              MonitorAreas monitorAreas = screenAreas);

    // The area of the application's screens in device pixels; empty without a screen.
    static QSize screensSize();
    // The application's screens, by name, in device pixels from their top-left.
    static QList<MonitorArea> screenAreas();

    QString name() const override { return m_layout.name; }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;
    // These desktops show one picture on all monitors: the monitors' pictures are drawn into one
    // picture of the whole desktop, beside the bitmap, shown `spanned`.
    bool showsWallpaperPerMonitor() const override { return true; }
    bool setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                              const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure) override;
    // The picture of the whole desktop drawn for monitors of their own.
    static QString layoutPath(const QString& bitmapPath);

    // A text as a GVariant string literal, as gsettings parses its values.
    static QString variantString(const QString& text);

private:
    // Makes `picturePath` the desktop's picture in the option `option` (a GVariant text); every
    // setting is put back when one fails.
    bool writeSettings(const QString& picturePath, const QString& option, QString& failure) const;
    // Draws the tiled screen into the bitmap; false with `failure` set when it cannot.
    bool drawTiles(const QString& bitmapPath, const QImage& picture, QSize desktop, QString& failure) const;

    Layout m_layout;
    DesktopSize m_desktopSize;
    MonitorAreas m_monitorAreas;
};

} // namespace vistrel
