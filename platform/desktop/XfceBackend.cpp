#include "XfceBackend.h"

#include "Command.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <optional>
#include <vector>

namespace vistrel {

namespace {

const QString kTool = QStringLiteral("xfconf-query");
const QString kChannel = QStringLiteral("xfce4-desktop");

// xfce4-desktop's image styles: 1 centred, 2 tiled, 3 stretched.
QString imageStyle(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Tile:
        return QStringLiteral("2");
    case WallpaperPlacement::Center:
        return QStringLiteral("1");
    case WallpaperPlacement::Stretch:
        break;
    }
    return QStringLiteral("3");
}

struct Property
{
    QString path;
    QString type;
    QString value;
    std::optional<QString> previous;
};

std::optional<QString> currentValue(const QString& property)
{
    const CommandResult result = runCommand(kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), property});
    if (!result.succeeded())
        return std::nullopt;
    QString value = QString::fromUtf8(result.output);
    if (value.endsWith(QLatin1Char('\n')))
        value.chop(1);
    return value;
}

CommandResult setValue(const QString& property, const QString& type, const QString& value)
{
    return runCommand(kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), property, QStringLiteral("-n"),
                              QStringLiteral("-t"), type, QStringLiteral("-s"), value});
}

void restore(const Property& property)
{
    if (property.previous)
        setValue(property.path, property.type, *property.previous);
    else
        runCommand(kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), property.path, QStringLiteral("-r")});
}

} // namespace

XfceBackend::XfceBackend(QStringList monitorNames) : m_monitorNames(std::move(monitorNames)) {}

bool XfceBackend::setWallpaper(const QString& bitmapPath, const QImage&, WallpaperPlacement placement, QString& failure)
{
    const CommandResult list = runCommand(kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-l")});
    if (!list.started) {
        failure = list.error;
        return false;
    }
    // An empty channel makes xfconf-query fail as well; that is no reason to give up.
    static const QRegularExpression pictureProperty(
        QStringLiteral("^(/backdrop/screen0/monitor[^/]+/workspace[0-9]+)/last-image$"));
    QStringList workspaces;
    for (const QString& line : QString::fromUtf8(list.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto match = pictureProperty.match(line.trimmed());
        if (match.hasMatch())
            workspaces << match.captured(1);
    }
    if (workspaces.isEmpty()) {
        QStringList monitors = m_monitorNames;
        if (monitors.isEmpty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            for (const QScreen* screen : QGuiApplication::screens())
                monitors << screen->name();
        if (monitors.isEmpty())
            monitors << QStringLiteral("0");
        for (const QString& monitor : monitors)
            workspaces << QStringLiteral("/backdrop/screen0/monitor%1/workspace0").arg(monitor);
    }

    std::vector<Property> properties;
    for (const QString& workspace : workspaces) {
        properties.push_back({workspace + QStringLiteral("/last-image"), QStringLiteral("string"), bitmapPath, {}});
        properties.push_back(
            {workspace + QStringLiteral("/image-style"), QStringLiteral("int"), imageStyle(placement), {}});
    }
    for (Property& property : properties)
        property.previous = currentValue(property.path);

    for (std::size_t i = 0; i < properties.size(); ++i) {
        // xfdesktop loads the picture when the property changes. The bitmap keeps its path from
        // one apply to the next, so the property is emptied first or the new picture never shows.
        if (properties[i].type == QLatin1String("string") && properties[i].previous == properties[i].value)
            setValue(properties[i].path, properties[i].type, QString());
        const CommandResult result = setValue(properties[i].path, properties[i].type, properties[i].value);
        if (!result.succeeded()) {
            failure = result.error;
            for (std::size_t j = 0; j < i; ++j)
                restore(properties[j]);
            return false;
        }
    }
    return true;
}

} // namespace vistrel
