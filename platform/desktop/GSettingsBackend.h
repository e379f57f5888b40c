#pragma once

#include "DesktopBackend.h"

#include <QStringList>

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
    };

    static Layout gnome();
    static Layout cinnamon();
    static Layout mate();

    explicit GSettingsBackend(Layout layout);

    QString name() const override { return m_layout.name; }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;

    // A text as a GVariant string literal, as gsettings parses its values.
    static QString variantString(const QString& text);

private:
    Layout m_layout;
};

} // namespace vistrel
