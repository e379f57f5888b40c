#include "XfceBackend.h"

#include "ExternalCommand.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace vistrel {

namespace {

const QString kTool = QStringLiteral("xfconf-query");
const QString kChannel = QStringLiteral("xfce4-desktop");

// xfce4-desktop's image styles: 1 centred, 2 tiled, 3 stretched, 6 spanning the screens.
QString imageStyle(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Tile:
        return QStringLiteral("2");
    case WallpaperPlacement::Center:
        return QStringLiteral("1");
    case WallpaperPlacement::Span:
        return QStringLiteral("6");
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
    if (!result.succeeded()) {
        return std::nullopt;
    }
    QString value = QString::fromUtf8(result.output);
    if (value.endsWith(QLatin1Char('\n'))) {
        value.chop(1);
    }
    return value;
}

CommandResult setValue(const QString& property, const QString& type, const QString& value)
{
    return runCommand(kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), property, QStringLiteral("-n"),
                              QStringLiteral("-t"), type, QStringLiteral("-s"), value});
}

void restore(const Property& property)
{
    if (property.previous) {
        setValue(property.path, property.type, *property.previous);
    } else {
        runCommand(kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), property.path, QStringLiteral("-r")});
    }
}

} // namespace

XfceBackend::XfceBackend(QString displayName) : m_displayName(std::move(displayName)) {}

XfceBackend XfceBackend::withOutputs(QStringList outputNames)
{
    XfceBackend backend{QString()};
    backend.m_outputNames = std::move(outputNames);
    return backend;
}

QStringList XfceBackend::monitorNames(const QStringList& outputNames)
{
    if (outputNames.isEmpty()) {
        return {QStringLiteral("0")};
    }
    QStringList names;
    for (QString name : outputNames) {
        names << name.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    }
    return names;
}

QStringList XfceBackend::randrOutputNames(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()),
                                                              XCloseDisplay);
    if (!display) {
        return {};
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display.get(), &eventBase, &errorBase)) {
        return {};
    }
    const Window root = XDefaultRootWindow(display.get());
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display.get(), root);
    if (!resources) {
        return {};
    }
    // GTK makes one monitor of each active RandR monitor and gives it the name of the monitor's
    // first output, leaving out outputs that are not connected.
    QStringList names;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display.get(), root, True, &count);
    for (int i = 0; i < count; ++i) {
        if (monitors[i].noutput < 1) {
            continue;
        }
        XRROutputInfo* output = XRRGetOutputInfo(display.get(), resources, monitors[i].outputs[0]);
        if (!output) {
            continue;
        }
        if (output->connection != RR_Disconnected) {
            names << QString::fromLocal8Bit(output->name, output->nameLen);
        }
        XRRFreeOutputInfo(output);
    }
    if (monitors) {
        XRRFreeMonitors(monitors);
    }
    XRRFreeScreenResources(resources);
    return names;
}

bool XfceBackend::setWallpaper(const QString& bitmapPath, const QImage&, WallpaperPlacement placement, QString& failure)
{
    QStringList missing;
    return setMonitorWallpapers(bitmapPath, placement, {}, missing, failure);
}

bool XfceBackend::setMonitorWallpapers(const QString& bitmapPath, WallpaperPlacement placement,
                                       const QList<MonitorWallpaper>& own, QStringList& missing, QString& failure)
{
    const CommandResult list = runCommand(kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-l")});
    if (!list.started) {
        failure = list.error;
        return false;
    }
    // An empty channel makes xfconf-query fail as well; that is no reason to give up.
    static const QRegularExpression pictureProperty(
        QStringLiteral("^(/backdrop/screen0/monitor([^/]+)/workspace[0-9]+)/last-image$"));
    QStringList workspaces;
    for (const QString& line : QString::fromUtf8(list.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto match = pictureProperty.match(line.trimmed());
        if (match.hasMatch()) {
            workspaces << match.captured(1);
        }
    }
    // A monitor of the display that has no workspace with a picture gets its first workspace: on a
    // fresh account the channel holds only the system's defaults, and those may name no monitor,
    // the monitors of another machine, or monitors in a layout xfdesktop no longer reads (Debian's
    // monitor0 and monitor1, without workspaces).
    // Where the display cannot tell its monitors, the workspaces that exist are all there is to go
    // by; only with none at all is the monitor's number the best guess.
    const QStringList outputs = m_outputNames ? *m_outputNames : randrOutputNames(m_displayName);
    const QStringList names = monitorNames(outputs);
    for (const MonitorWallpaper& wallpaper : own) {
        if (!outputs.isEmpty() && !names.contains(monitorNames({wallpaper.connector}).value(0))) {
            missing << wallpaper.connector;
        }
    }
    if (!outputs.isEmpty() || workspaces.isEmpty()) {
        QStringList missing;
        for (const QString& monitor : monitorNames(outputs)) {
            const QString base = QStringLiteral("/backdrop/screen0/monitor%1/").arg(monitor);
            const bool hasPicture = std::any_of(workspaces.cbegin(), workspaces.cend(),
                                                [&](const QString& workspace) { return workspace.startsWith(base); });
            if (!hasPicture) {
                missing << base + QStringLiteral("workspace0");
            }
        }
        workspaces << missing;
    }

    // A monitor of its own, named as xfdesktop names it, gets its picture on each of its workspaces.
    static const QRegularExpression monitorOf(QStringLiteral("^/backdrop/screen0/monitor([^/]+)/"));
    std::vector<Property> properties;
    for (const QString& workspace : workspaces) {
        const QString monitor = monitorOf.match(workspace).captured(1);
        const auto ownPicture = std::find_if(own.begin(), own.end(), [&](const MonitorWallpaper& wallpaper) {
            return monitorNames({wallpaper.connector}).value(0) == monitor;
        });
        const bool mine = ownPicture != own.end();
        properties.push_back({workspace + QStringLiteral("/last-image"),
                              QStringLiteral("string"),
                              mine ? ownPicture->bitmapPath : bitmapPath,
                              {}});
        properties.push_back({workspace + QStringLiteral("/image-style"),
                              QStringLiteral("int"),
                              imageStyle(mine ? ownPicture->placement : placement),
                              {}});
    }
    for (Property& property : properties) {
        property.previous = currentValue(property.path);
    }

    for (std::size_t i = 0; i < properties.size(); ++i) {
        // xfdesktop loads the picture when the property changes. The bitmap keeps its path from
        // one apply to the next, so the property is emptied first or the new picture never shows.
        if (properties[i].type == QLatin1String("string") && properties[i].previous == properties[i].value) {
            setValue(properties[i].path, properties[i].type, QString());
        }
        const CommandResult result = setValue(properties[i].path, properties[i].type, properties[i].value);
        if (!result.succeeded()) {
            failure = result.error;
            for (std::size_t j = 0; j < i; ++j) {
                restore(properties[j]);
            }
            return false;
        }
    }
    return true;
}

} // namespace vistrel
