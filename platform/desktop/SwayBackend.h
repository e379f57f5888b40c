#pragma once

#include "DesktopBackend.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vistrel {

// sway and the compositors that speak its IPC: swaymsg output * bg <file> <mode> [colour].
// sway keeps the picture only until its configuration is read again (a reload or the next
// log-on), so the program puts it back when it starts.
class SwayBackend : public DesktopBackend
{
public:
    QString name() const override { return QStringLiteral("sway"); }
    bool setWallpaper(const QString& bitmapPath, const QImage& picture, WallpaperPlacement placement,
                      QString& failure) override;
    bool keepsWallpaper() const override { return false; }
    // "output NAME bg" for each output of its own.
    bool showsWallpaperPerMonitor() const override { return true; }
    bool setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                              const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure) override;

    // The file as one word of a sway command that names exactly that file. sway splits its
    // commands at blanks, `;` and `,` outside quotes, replaces its `$variables` unless a single
    // backslash stands before the `$`, and then runs the background's file name through
    // wordexp(3), which would expand `$NAME`, `~`, `*` and run `$(...)` and backticks. Every
    // character that means something to either is therefore preceded by a backslash, which both
    // read as "take the next character as it is"; a backslash followed by `$` gets an empty pair
    // of quotes between them, so that sway does not take the pair for an escaped backslash.
    // A line break cannot be carried (sway ends the command there): no word then.
    static std::optional<QString> commandWord(const QString& path);

    // The reason in swaymsg's answer: it prints a refused command's error on standard output,
    // as JSON ([{"success": false, "error": "..."}]). Empty when the answer holds none.
    static QString answerError(const QByteArray& answer);
};

} // namespace vistrel
