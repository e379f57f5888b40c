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

    static Layout gnome();
    static Layout cinnamon();
    static Layout mate();

    explicit GSettingsBackend(Layout layout, DesktopSize desktopSize = screensSize);

    // The area of the application's screens in device pixels; empty without a screen.
    static QSize screensSize();

    QString name() const override { return m_layout.name; }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;

    // A text as a GVariant string literal, as gsettings parses its values.
    static QString variantString(const QString& text);

private:
    // Draws the tiled screen into the bitmap; false with `failure` set when it cannot.
    bool drawTiles(const QString& bitmapPath, const QImage& picture, QSize desktop, QString& failure) const;

    Layout m_layout;
    DesktopSize m_desktopSize;
};

} // namespace vistrel
