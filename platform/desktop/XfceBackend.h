#pragma once

#include "DesktopBackend.h"

#include <QStringList>

#include <optional>

namespace vistrel {

// XFCE: the xfce4-desktop channel of xfconf, through xfconf-query. Every monitor and workspace
// that has a picture gets ours, and so does the first workspace of each monitor of the display
// that has none yet (xfdesktop has never run for the user, or the system's defaults name other
// monitors), under the name xfdesktop gives the monitor.
class XfceBackend : public DesktopBackend
{
public:
    // The monitors are those of the X display `displayName`, read when they are needed.
    explicit XfceBackend(QString displayName);
    // The monitors are named after `outputNames`, whatever the display has.
    static XfceBackend withOutputs(QStringList outputNames);

    // The names xfdesktop uses in its properties (/backdrop/screen0/monitor<name>/...) for
    // monitors whose RandR outputs are `outputNames`, in order: the output's name without
    // blanks and tabs, or the monitor's number where the display has no outputs to name.
    static QStringList monitorNames(const QStringList& outputNames);
    // The RandR outputs of the X display's active monitors, in the order GTK numbers them;
    // empty when the display cannot be opened or has no RandR.
    static QStringList randrOutputNames(const QString& displayName);

    QString name() const override { return QStringLiteral("XFCE"); }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;
    // Each monitor's workspaces get its own picture (monitor<NAME>/workspace<N>/last-image).
    bool showsWallpaperPerMonitor() const override { return true; }
    bool setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                              const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure) override;

private:
    QString m_displayName;
    std::optional<QStringList> m_outputNames;
};

} // namespace vistrel
