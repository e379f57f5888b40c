/*
 * Sets Plasma wallpapers by building a JavaScript program and passing it to plasmashell's
 * evaluateScript call on the D-Bus session bus. setWallpaper goes through setMonitorWallpapers
 * with no entries of its own. When there are no monitor entries, the plain script gives every
 * image-wallpaper desktop one picture. Otherwise monitorScript matches each desktop's screen
 * geometry against a table of rectangles. run sends either script and treats a printed count of
 * zero changed desktops as failure, and the printed indexes of placed entries are read back to
 * report the monitors no screen matched.
 */
#include "PlasmaBackend.h"

#include "DesktopPicture.h"
#include <QDBusConnection>
#include <QDBusMessage>

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace vistrel {

namespace {

// The image plugin's fill modes: 0 scales to the screen, 3 tiles, 6 centres at the picture's size.
int fillMode(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Tile:
        return 3;
    case WallpaperPlacement::Center:
        return 6;
    case WallpaperPlacement::Stretch:
    case WallpaperPlacement::Span: // each screen stretches its part
        break;
    }
    return 0;
}

// Wraps text in double quotes and puts a backslash before each backslash and double quote, so it
// reads back as one script string; a"b\c becomes "a\"b\\c".
QString scriptString(const QString& text)
{
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            literal += QLatin1Char('\\');
        }
        literal += c;
    }
    return literal + QLatin1Char('"');
}

// This is the longest wait, in milliseconds, for the blocking evaluateScript reply; past it the
// reply is an error and run fails.
constexpr int kTimeoutMs = 10000;

} // namespace

QString PlasmaBackend::script(const QString& bitmapPath, WallpaperPlacement placement)
{
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(bitmapPath).toEncoded(QUrl::FullyEncoded));
    // Desktops using another wallpaper plugin are skipped, and the printed count is what run
    // checks for zero.
    return QStringLiteral("var changed = 0;\n"
                          "var all = desktops();\n"
                          "for (var i = 0; i < all.length; i++) {\n"
                          "    var d = all[i];\n"
                          "    if (d.wallpaperPlugin != \"org.kde.image\") continue;\n"
                          "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                          "    d.writeConfig(\"Image\", %1);\n"
                          "    d.writeConfig(\"FillMode\", %2);\n"
                          "    changed++;\n"
                          "}\n"
                          "print(\"desktops changed: \" + changed);\n")
        .arg(scriptString(url))
        .arg(fillMode(placement));
}

QString PlasmaBackend::monitorScript(const QString& bitmapPath, WallpaperPlacement placement,
                                     const QList<MonitorWallpaper>& own)
{
    const auto url = [](const QString& path) {
        return scriptString(QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded)));
    };
    // There is one object literal per entry, in the order given, so an entry's index in the
    // script's own array is its index in the list.
    QString table;
    for (const MonitorWallpaper& wallpaper : own) {
        const QRect g = wallpaper.geometry;
        table += QStringLiteral("    {x: %1, y: %2, width: %3, height: %4, image: %5, fill: %6},\n")
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height())
                     .arg(url(wallpaper.bitmapPath))
                     .arg(fillMode(wallpaper.placement));
    }
    // Each desktop starts from the picture and fill for all monitors. It takes an entry's instead
    // when its screen geometry equals the entry's rectangle exactly, and the last equal entry
    // wins. A desktop with d.screen below 0 keeps the default. The trailing semicolon marks where
    // the placed list ends.
    return QStringLiteral("var own = [\n%1];\n"
                          "var changed = 0;\n"
                          "var placed = [];\n"
                          "var all = desktops();\n"
                          "for (var i = 0; i < all.length; i++) {\n"
                          "    var d = all[i];\n"
                          "    if (d.wallpaperPlugin != \"org.kde.image\") continue;\n"
                          "    var image = %2;\n"
                          "    var fill = %3;\n"
                          "    var g = d.screen >= 0 ? screenGeometry(d.screen) : null;\n"
                          "    for (var j = 0; g && j < own.length; j++) {\n"
                          "        var o = own[j];\n"
                          "        if (g.x == o.x && g.y == o.y && g.width == o.width && g.height == o.height) {\n"
                          "            image = o.image;\n"
                          "            fill = o.fill;\n"
                          "            if (placed.indexOf(j) < 0) placed.push(j);\n"
                          "        }\n"
                          "    }\n"
                          "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                          "    d.writeConfig(\"Image\", image);\n"
                          "    d.writeConfig(\"FillMode\", fill);\n"
                          "    changed++;\n"
                          "}\n"
                          "print(\"desktops changed: \" + changed);\n"
                          "print(\"monitors placed: \" + placed.join(\",\") + \";\");\n")
        .arg(table, url(bitmapPath))
        .arg(fillMode(placement));
}

bool PlasmaBackend::setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                                         const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure)
{
    // This is a copy because spanned parts are appended after the caller's entries; keeping own
    // first makes script indexes 0 to own.size()-1 those of own.
    QList<MonitorWallpaper> layers = own;
    // The shell cannot span one picture: the desktops of each screen show their part of it,
    // stretched, the screens known by the places Qt gives them.
    if (placement == WallpaperPlacement::Span) {
        QList<QRect> places;
        QStringList names;
        for (const ScreenPlace& screen : sessionScreens()) {
            places.append(screen.geometry);
            names.append(screen.connector);
        }
        // With one screen or none, nothing is split and the picture is sent with fill mode 0, the
        // same as Stretch.
        if (places.size() > 1) {
            const std::optional<QStringList> parts = writeSpannedParts(bitmapPath, places, failure);
            if (!parts) {
                return false;
            }
            // parts is read in the order of places. A screen whose connector names an entry of own
            // keeps that entry instead of its part.
            for (qsizetype i = 0; i < places.size(); ++i) {
                const bool mine = std::any_of(own.begin(), own.end(), [&](const MonitorWallpaper& wallpaper) {
                    return wallpaper.connector == names[i];
                });
                if (!mine) {
                    layers.append({names[i], parts->at(i), WallpaperPlacement::Stretch, places[i]});
                }
            }
        }
    }
    if (layers.isEmpty()) {
        return run(script(bitmapPath, placement), failure).has_value();
    }
    const std::optional<QString> output = run(monitorScript(bitmapPath, placement, layers), failure);
    if (!output) {
        return false;
    }
    // The monitors whose place no screen of the shell has.
    static const QRegularExpression placedLine(QStringLiteral("monitors placed: ([0-9,]*);"));
    // With three entries of own and the output "monitors placed: 0,2;", the list holds 0 and 2, so
    // own[1] is reported missing. Without that line the list is empty and every entry is reported.
    // Indexes of appended spanned parts are never checked.
    const QStringList placed = placedLine.match(*output).captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < own.size(); ++i) {
        if (!placed.contains(QString::number(i))) {
            missing << own[i].connector;
        }
    }
    return true;
}

std::optional<QString> PlasmaBackend::run(const QString& script, QString& failure)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        failure = QStringLiteral("no D-Bus session bus");
        return std::nullopt;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                       QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        failure = QStringLiteral("plasmashell refused the script: %1").arg(reply.errorMessage());
        return std::nullopt;
    }
    const QString output = reply.arguments().value(0).toString();
    // The call succeeded, but the script printed that it changed no desktop, so nothing was set.
    if (output.contains(QLatin1String("desktops changed: 0"))) {
        failure = QStringLiteral("no desktop shows an image wallpaper");
        return std::nullopt;
    }
    return output;
}

bool PlasmaBackend::setWallpaper(const QString& bitmapPath, const QImage&, WallpaperPlacement placement,
                                 QString& failure)
{
    QStringList missing;
    // The pixels are not used because the shell reads the file itself, and missing is dropped
    // because no monitor entries are passed.
    return setMonitorWallpapers(bitmapPath, placement, {}, missing, failure);
}

} // namespace vistrel
