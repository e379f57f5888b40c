#pragma once

#include "DesktopBackend.h"

#include <QStringList>

namespace vistrel {

// XFCE: the xfce4-desktop channel of xfconf, through xfconf-query. Every monitor and workspace
// that has a picture gets ours; where none has one yet, each screen's first workspace is created.
class XfceBackend : public DesktopBackend
{
public:
    // `monitorNames` are used only when the channel holds no picture yet; by default the names
    // of the screens Qt sees.
    explicit XfceBackend(QStringList monitorNames = {});

    QString name() const override { return QStringLiteral("XFCE"); }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;

private:
    QStringList m_monitorNames;
};

} // namespace vistrel
