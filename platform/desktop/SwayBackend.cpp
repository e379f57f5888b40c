#include "SwayBackend.h"

#include "Command.h"

namespace vistrel {

namespace {

QString mode(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Tile:
        return QStringLiteral("tile");
    case WallpaperPlacement::Center:
        return QStringLiteral("center");
    case WallpaperPlacement::Stretch:
        break;
    }
    return QStringLiteral("stretch");
}

} // namespace

QString SwayBackend::commandWord(const QString& path)
{
    QString word = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            word += QLatin1Char('\\');
        word += c;
    }
    return word + QLatin1Char('"');
}

bool SwayBackend::setWallpaper(const QString& bitmapPath, const QImage&, WallpaperPlacement placement, QString& failure)
{
    const CommandResult result =
        runCommand(QStringLiteral("swaymsg"), {QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"),
                                               commandWord(bitmapPath), mode(placement)});
    if (!result.succeeded()) {
        failure = result.error;
        return false;
    }
    return true;
}

} // namespace vistrel
