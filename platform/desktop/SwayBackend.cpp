#include "SwayBackend.h"

#include "DesktopPicture.h"
#include "ExternalCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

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

// Characters that neither sway's command parser nor wordexp treats specially.
bool plain(QChar c)
{
    if (c.unicode() >= 0x80) {
        return true;
    }
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('/') || c == QLatin1Char('.') ||
           c == QLatin1Char('_') || c == QLatin1Char('-');
}

} // namespace

std::optional<QString> SwayBackend::commandWord(const QString& path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\n'))) {
        return std::nullopt;
    }
    QString word;
    QChar previous;
    for (const QChar c : path) {
        if (c == QLatin1Char('$') && previous == QLatin1Char('\\')) {
            word += QStringLiteral("\"\"");
        }
        if (!plain(c)) {
            word += QLatin1Char('\\');
        }
        word += c;
        previous = c;
    }
    return word;
}

QString SwayBackend::answerError(const QByteArray& answer)
{
    QStringList errors;
    for (const QJsonValue& reply : QJsonDocument::fromJson(answer).array()) {
        const QString error = reply.toObject().value(QStringLiteral("error")).toString();
        if (!error.isEmpty()) {
            errors << error;
        }
    }
    return errors.join(QStringLiteral("; "));
}

bool SwayBackend::setWallpaper(const QString& bitmapPath, const QImage&, WallpaperPlacement placement, QString& failure)
{
    const std::optional<QString> word = commandWord(bitmapPath);
    if (!word) {
        failure = QStringLiteral("sway cannot be given a file whose path holds a line break: %1").arg(bitmapPath);
        return false;
    }
    QStringList arguments{QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"), *word, mode(placement)};
    // Around a centred picture the desktop shows the same colour as the preview, not sway's grey.
    if (placement == WallpaperPlacement::Center) {
        arguments << kDesktopColour.name(QColor::HexRgb).toUpper();
    }
    const CommandResult result = runCommand(QStringLiteral("swaymsg"), arguments);
    if (!result.succeeded()) {
        const QString refusal = answerError(result.output);
        failure = refusal.isEmpty() ? result.error : QStringLiteral("sway refused the picture: %1").arg(refusal);
        return false;
    }
    return true;
}

} // namespace vistrel
