#include "PlasmaBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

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
        break;
    }
    return 0;
}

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

constexpr int kTimeoutMs = 10000;

} // namespace

QString PlasmaBackend::script(const QString& bitmapPath, WallpaperPlacement placement)
{
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(bitmapPath).toEncoded(QUrl::FullyEncoded));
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

bool PlasmaBackend::setWallpaper(const QString& bitmapPath, const QImage&, WallpaperPlacement placement,
                                 QString& failure)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        failure = QStringLiteral("no D-Bus session bus");
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                       QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script(bitmapPath, placement);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        failure = QStringLiteral("plasmashell refused the script: %1").arg(reply.errorMessage());
        return false;
    }
    const QString output = reply.arguments().value(0).toString();
    if (output.contains(QLatin1String("desktops changed: 0"))) {
        failure = QStringLiteral("no desktop shows an image wallpaper");
        return false;
    }
    return true;
}

} // namespace vistrel
