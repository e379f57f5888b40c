/*
 * Sets sway's wallpaper by building one comma-separated command list and passing it to swaymsg in
 * a single run. setWallpaper hands over to setMonitorWallpapers with no pictures of its own. That
 * method asks sway for its outputs and, for Span, writes one part of the picture per output. It
 * starts the list with the wildcard output, then adds one command for each known or requested
 * output. Every file and output name passes through commandWord before it goes into the list. When
 * sway refuses, answerError pulls the refusal text out of swaymsg's JSON reply.
 */
#include "SwayBackend.h"

#include "DesktopPicture.h"
#include "ExternalCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace vistrel {

namespace {

// Gives the bg mode word for a placement; both Stretch and Span end up as "stretch".
QString mode(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Tile:
        return QStringLiteral("tile");
    case WallpaperPlacement::Center:
        return QStringLiteral("center");
    case WallpaperPlacement::Stretch:
    case WallpaperPlacement::Span: // each output stretches its part
        break;
    }
    return QStringLiteral("stretch");
}

// Characters that neither sway's command parser nor wordexp treats specially.
bool plain(QChar c)
{
    // Characters above ASCII pass through without a backslash; only ASCII punctuation and blanks
    // are escaped.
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
    // An empty path gives no word, and neither does a path holding a line break.
    if (path.isEmpty() || path.contains(QLatin1Char('\n'))) {
        return std::nullopt;
    }
    QString word;
    QChar previous;
    for (const QChar c : path) {
        // The quotes go in before this `$` gets its own backslash, so the previous backslash is
        // already doubled. For example, a\$b becomes a\\""\$b: "a", then the escaped backslash,
        // then the quotes, then the escaped `$`, then "b".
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
    // A reply that is not a JSON array reads as an empty array, so the result is empty and the
    // caller falls back on the command's own error.
    for (const QJsonValue& reply : QJsonDocument::fromJson(answer).array()) {
        const QString error = reply.toObject().value(QStringLiteral("error")).toString();
        if (!error.isEmpty()) {
            errors << error;
        }
    }
    // Each refused command adds its error, so two refusals come back as "e1; e2".
    return errors.join(QStringLiteral("; "));
}

namespace {

// "output NAME bg FILE MODE [COLOUR]" as swaymsg's arguments; nothing for a path sway cannot take.
std::optional<QStringList> backgroundCommand(const QString& output, const QString& path, WallpaperPlacement placement)
{
    const std::optional<QString> word = SwayBackend::commandWord(path);
    if (!word) {
        return std::nullopt;
    }
    QStringList arguments{QStringLiteral("output"), output, QStringLiteral("bg"), *word, mode(placement)};
    // Around a centred picture the desktop shows the same colour as the preview, not sway's grey.
    if (placement == WallpaperPlacement::Center) {
        // Appended as upper-case #RRGGBB, only for Center, as the optional colour argument after
        // the mode.
        arguments << kDesktopColour.name(QColor::HexRgb).toUpper();
    }
    return arguments;
}

bool runSway(const QStringList& arguments, QString& failure)
{
    const CommandResult result = runCommand(QStringLiteral("swaymsg"), arguments);
    if (!result.succeeded()) {
        const QString refusal = SwayBackend::answerError(result.output);
        // The refusal from swaymsg's JSON is preferred; otherwise the failure is the error the
        // command runner reported.
        failure = refusal.isEmpty() ? result.error : QStringLiteral("sway refused the picture: %1").arg(refusal);
        return false;
    }
    return true;
}

QString lineBreakRefusal(const QString& path)
{
    return QStringLiteral("sway cannot be given a file whose path holds a line break: %1").arg(path);
}

struct Output
{
    QString name;
    QRect place;
};

// sway's outputs now, by name and place; nothing when sway does not say.
std::optional<QList<Output>> outputsNow()
{
    // -r asks for raw JSON, which the loop below parses as an array of outputs.
    const CommandResult result = runCommand(
        QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")});
    if (!result.succeeded()) {
        return std::nullopt;
    }
    QList<Output> outputs;
    for (const QJsonValue& output : QJsonDocument::fromJson(result.output).array()) {
        const QJsonObject rect = output.toObject().value(QStringLiteral("rect")).toObject();
        // A field that is missing turns into an empty name or a zero coordinate, because toString
        // and toInt fall back to their defaults.
        outputs.append(
            {output.toObject().value(QStringLiteral("name")).toString(),
             QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                   rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt())});
    }
    return outputs;
}

} // namespace

// The image is not used, since sway reads the file itself; monitors reported as missing are
// dropped here because no pictures of their own are asked for.
bool SwayBackend::setWallpaper(const QString& bitmapPath, const QImage&, WallpaperPlacement placement, QString& failure)
{
    QStringList missing;
    return setMonitorWallpapers(bitmapPath, placement, {}, missing, failure);
}

bool SwayBackend::setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                                       const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure)
{
    // One command list, so that sway changes the outputs together. The wildcard is for outputs
    // that come later; sway keeps an output's own configuration over it, so each output there is
    // now is named too, with its own picture or the one of all outputs.
    auto arguments = backgroundCommand(QStringLiteral("*"), bitmapPath, placement);
    // A path commandWord rejects stops the call before swaymsg runs, so sway's state is left
    // untouched.
    if (!arguments) {
        failure = lineBreakRefusal(bitmapPath);
        return false;
    }
    // When get_outputs fails, outputs stays empty as an optional. Later steps then cannot check
    // connectors and cannot span.
    const std::optional<QList<Output>> found = outputsNow();
    std::optional<QStringList> outputs;
    if (found) {
        outputs.emplace();
        for (const Output& output : *found) {
            outputs->append(output.name);
        }
    }
    // sway cannot span one picture: each output shows its part of it, stretched.
    std::optional<QStringList> parts;
    // Span needs a known, non-empty output list. parts[i] belongs to found[i], which is why the
    // lookup below uses indexOf on the same order.
    if (placement == WallpaperPlacement::Span && found && !found->isEmpty()) {
        QList<QRect> places;
        for (const Output& output : *found) {
            places.append(output.place);
        }
        parts = writeSpannedParts(bitmapPath, places, failure);
        if (!parts) {
            return false;
        }
    }
    // Connectors can only be reported as missing when sway's output list is known.
    for (const MonitorWallpaper& wallpaper : own) {
        if (outputs && !outputs->contains(wallpaper.connector)) {
            missing << wallpaper.connector;
        }
    }
    // With sway's list unknown, each requested connector is named once, taken on trust.
    QStringList named = outputs.value_or(QStringList());
    for (const MonitorWallpaper& wallpaper : own) {
        if (!outputs && !named.contains(wallpaper.connector)) {
            named << wallpaper.connector;
        }
    }
    for (const QString& output : named) {
        const auto ownPicture = std::find_if(
            own.begin(), own.end(), [&](const MonitorWallpaper& wallpaper) { return wallpaper.connector == output; });
        // Index is -1 when outputs are unknown, which makes the span part unreachable.
        const qsizetype index = outputs ? outputs->indexOf(output) : -1;
        // An output's own picture wins, then its span part, then the shared file. With outputs [A,
        // B] under Span and an own picture for B, A gets parts[0] and B gets its own file.
        const QString& path = ownPicture != own.end() ? ownPicture->bitmapPath
                              : parts && index >= 0   ? parts->at(index)
                                                      : bitmapPath;
        // The output name is escaped too, so a name with blanks or `,` stays a single word.
        const auto word = commandWord(output);
        const auto command =
            word ? backgroundCommand(*word, path, ownPicture == own.end() ? placement : ownPicture->placement)
                 : std::nullopt;
        if (!command) {
            failure = lineBreakRefusal(path);
            return false;
        }
        *arguments << QStringLiteral(",") << *command;
    }
    // Every command goes in one swaymsg call; sway's refusal of any of them fails the whole apply.
    return runSway(*arguments, failure);
}

} // namespace vistrel
