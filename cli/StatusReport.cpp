/*
 * Builds a StatusReport in one of two ways and renders it for output. statusFromProperties reads
 * the running program's GetAll map. statusFromDataFolder reads the settings, history, library and
 * followed-folders files when no program answers. That path leaves running, windowVisible and
 * monitors at their defaults. statusJson, statusText and monitorLines turn the same report into
 * compact JSON, lines a person reads, or tab-separated monitor lines.
 */
#include "StatusReport.h"

#include "common/AppFolder.h"
#include "common/AutoChange.h"
#include "common/FollowedFolders.h"
#include "common/LibraryFile.h"
#include "common/SettingValues.h"
#include "common/SettingsStore.h"
#include "common/TextCase.h"
#include "common/WallpaperHistory.h"
#include "common/WallpaperPosition.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vistrel::cli {

namespace {

QByteArray bytesOf(std::string_view text)
{
    // Copies exactly size bytes, so a path with non-UTF-8 bytes or an embedded zero byte keeps
    // every byte.
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The path the settings' key (the lower-cased path) stands for: the history's wallpaper or the
// library's entry with that key, which keep the path's own letter case.
QByteArray pathOfKey(const std::string& key, const std::filesystem::path& dataFolder)
{
    // An empty key means no wallpaper was ever set; the empty result is what statusText shows as
    // "(none)".
    if (key.empty()) {
        return {};
    }
    // A non-empty path from the history wins; the library is read only when the history does not
    // know the key.
    if (const std::string shown = currentPathOfKey(loadHistory(historyFile(dataFolder)), key); !shown.empty()) {
        return bytesOf(shown);
    }
    const LibraryContents library = readLibraryFile(appFile(dataFolder, appfiles::kLibrary));
    // The first entry in file order whose lower-cased path equals the key gives its path with its
    // own letter case.
    for (const LibraryEntry& entry : library.entries) {
        if (lowerCaseKey(entry.path) == key) {
            return bytesOf(entry.path);
        }
    }
    // Neither file knows the key: the key itself is shown, so its letter case may differ from the
    // file on disk.
    return bytesOf(key);
}

} // namespace

StatusReport statusFromProperties(const QVariantMap& properties)
{
    StatusReport status;
    // The map came from an answering program, so it is running; only this path sets it.
    status.running = true;
    // A property missing from the map gives an invalid QVariant, which converts to an empty value,
    // false or 0 below.
    status.currentWallpaper = properties.value(QStringLiteral("CurrentWallpaper")).toByteArray();
    status.position = properties.value(QStringLiteral("Position")).toString();
    status.autoChange = properties.value(QStringLiteral("AutoChange")).toBool();
    status.interval = properties.value(QStringLiteral("Interval")).toUInt();
    status.random = properties.value(QStringLiteral("Random")).toBool();
    // A Vistrel of before the property's present name tells it by its older one.
    status.visibility =
        properties.value(QStringLiteral("Visibility"), properties.value(QStringLiteral("Opacity"))).toUInt();
    status.windowVisible = properties.value(QStringLiteral("WindowVisible")).toBool();
    status.libraryCount = properties.value(QStringLiteral("LibraryCount")).toUInt();
    // The "aay" array converts through the QByteArrayList type that ControlClient's constructor
    // registers with Qt D-Bus.
    status.followedFolders = qdbus_cast<QByteArrayList>(properties.value(QStringLiteral("FollowedFolders")));
    // Each monitor is a dictionary; the braced list fills Monitor's fields in declaration order,
    // and a missing key gives 0, empty or false.
    for (const QVariantMap& monitor : qdbus_cast<QList<QVariantMap>>(properties.value(QStringLiteral("Monitors")))) {
        const auto value = [&monitor](const char* key) { return monitor.value(QLatin1String(key)); };
        status.monitors.append({value("number").toUInt(), value("connector").toString(), value("identity").toString(),
                                value("x").toInt(), value("y").toInt(), value("width").toInt(), value("height").toInt(),
                                value("picture").toByteArray(), value("position").toString(), value("own").toBool()});
    }
    return status;
}

// The report keeps running, windowVisible and monitors at false, false and empty, since only a
// running program knows them.
StatusReport statusFromDataFolder(const std::filesystem::path& dataFolder, const std::string& section)
{
    // Read as the main program reads them at its start.
    const SettingsStore settings(dataFolder, section);
    StatusReport status;
    status.currentWallpaper = pathOfKey(settings.readSetting(settingkeys::kCurrentWallpaper), dataFolder);
    status.position = QString::fromStdString(storedPosition(settings.readSetting(settingkeys::kPosition))).toLower();
    status.autoChange = settingAsBoolean(settings.readSetting(settingkeys::kAutoChange));
    status.interval = intervalMinutes(intervalInForce(settings.readSetting(settingkeys::kChangeInterval)));
    // Only the exact stored text "Random" counts as random; any other value, an empty one
    // included, reads as in order.
    status.random = settings.readSetting(settingkeys::kSequence) == "Random";
    const std::string visibility = limitedVisibility(settings.readSetting(settingkeys::kVisibility));
    // toUInt yields 0 when the text is not a number.
    status.visibility = uint(QString::fromStdString(visibility).toUInt());
    const LoadedLibrary library = loadLibraryFile(appFile(dataFolder, appfiles::kLibrary));
    // A library file that did not open counts as 0 pictures rather than failing the whole report.
    status.libraryCount = library.opened ? uint(library.view.entries.size()) : 0;
    for (const std::string& folder : readFollowedFile(dataFolder / std::string(kFollowedFileName))) {
        status.followedFolders.append(QByteArray::fromStdString(folder));
    }
    return status;
}

QByteArray statusJson(const StatusReport& status)
{
    QJsonArray bytes;
    // Each byte goes through unsigned char first, so 0xC3 becomes 195 and not -61, keeping every
    // value in 0-255.
    for (const char byte : status.currentWallpaper) {
        bytes.append(int(static_cast<unsigned char>(byte)));
    }
    QJsonArray followed;
    for (const QByteArray& folder : status.followedFolders) {
        followed.append(QString::fromUtf8(folder));
    }
    QJsonArray monitors;
    for (const StatusReport::Monitor& monitor : status.monitors) {
        // Unsigned fields go through qint64 so a value above the int range stays positive in JSON.
        monitors.append(QJsonObject{{QStringLiteral("number"), qint64(monitor.number)},
                                    {QStringLiteral("connector"), monitor.connector},
                                    {QStringLiteral("identity"), monitor.identity},
                                    {QStringLiteral("x"), monitor.x},
                                    {QStringLiteral("y"), monitor.y},
                                    {QStringLiteral("width"), monitor.width},
                                    {QStringLiteral("height"), monitor.height},
                                    {QStringLiteral("picture"), QString::fromUtf8(monitor.picture)},
                                    {QStringLiteral("position"), monitor.position},
                                    {QStringLiteral("own"), monitor.own}});
    }
    const QJsonObject object{
        {QStringLiteral("running"), status.running},
        {QStringLiteral("currentWallpaper"), QString::fromUtf8(status.currentWallpaper)},
        {QStringLiteral("currentWallpaperBytes"), bytes},
        {QStringLiteral("position"), status.position},
        {QStringLiteral("autoChange"), status.autoChange},
        {QStringLiteral("interval"), qint64(status.interval)},
        {QStringLiteral("random"), status.random},
        {QStringLiteral("visibility"), qint64(status.visibility)},
        // The older name of visibility, kept for the scripts written against it.
        {QStringLiteral("opacity"), qint64(status.visibility)},
        {QStringLiteral("windowVisible"), status.windowVisible},
        {QStringLiteral("libraryCount"), qint64(status.libraryCount)},
        {QStringLiteral("followedFolders"), followed},
        {QStringLiteral("monitors"), monitors},
    };
    // Compact output is a single line; the newline ends it for line-reading scripts.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString statusText(const StatusReport& status)
{
    const auto yesNo = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
    QString text;
    // Read from the data folder, this line says "Running: no".
    text += QStringLiteral("Running: %1\n").arg(yesNo(status.running));
    text += QStringLiteral("Wallpaper: %1\n")
                .arg(status.currentWallpaper.isEmpty() ? QStringLiteral("(none)")
                                                       : QFile::decodeName(status.currentWallpaper));
    text +=
        QStringLiteral("Position: %1\n").arg(status.position.isEmpty() ? QStringLiteral("(none)") : status.position);
    // The plural follows the count: 1 gives "every 1 minute", 0 or 5 give "minutes", e.g.
    // "Automatic change: on, every 5 minutes, at random".
    text += QStringLiteral("Automatic change: %1, every %2 minute%3, %4\n")
                .arg(status.autoChange ? QStringLiteral("on") : QStringLiteral("off"))
                .arg(status.interval)
                .arg(status.interval == 1 ? QString() : QStringLiteral("s"))
                .arg(status.random ? QStringLiteral("at random") : QStringLiteral("in order"));
    // Only %1 is a placeholder; the trailing % stays, so 80 gives "Visibility: 80%".
    text += QStringLiteral("Visibility: %1%\n").arg(status.visibility);
    // Whether the window shows is known only from a running program, so the line is left out
    // otherwise.
    if (status.running) {
        text += QStringLiteral("Window: %1\n")
                    .arg(status.windowVisible ? QStringLiteral("shown") : QStringLiteral("hidden"));
    }
    text += QStringLiteral("Library: %1 picture%2\n")
                .arg(status.libraryCount)
                .arg(status.libraryCount == 1 ? QString() : QStringLiteral("s"));
    // decodeName turns each path's bytes into text with the local 8-bit encoding, as for the
    // wallpaper above.
    QStringList folders;
    for (const QByteArray& folder : status.followedFolders) {
        folders << QFile::decodeName(folder);
    }
    text += QStringLiteral("Followed folders: %1\n")
                .arg(folders.isEmpty() ? QStringLiteral("(none)") : folders.join(QStringLiteral(", ")));
    // A picture per monitor is worth a line only where there are several monitors.
    if (status.monitors.size() > 1) {
        text += QStringLiteral("Monitors:\n");
        for (const StatusReport::Monitor& monitor : status.monitors) {
            // The last three values go in one multi-argument arg call, so a picture path that
            // contains "%6" is not substituted again. An example line is "  1: HDMI-1 1920x1080:
            // /p.jpg (stretch, its own)".
            text += QStringLiteral("  %1: %2 %3x%4: %5 (%6%7)\n")
                        .arg(monitor.number)
                        .arg(monitor.connector)
                        .arg(monitor.width)
                        .arg(monitor.height)
                        .arg(monitor.picture.isEmpty() ? QStringLiteral("(none)") : QFile::decodeName(monitor.picture),
                             monitor.position.isEmpty() ? QStringLiteral("no position") : monitor.position,
                             monitor.own ? QStringLiteral(", its own") : QString());
        }
    }
    return text;
}

// Empty when there are no monitors, as for a report read from the data folder.
QString monitorLines(const StatusReport& status)
{
    QString text;
    for (const StatusReport::Monitor& monitor : status.monitors) {
        // The picture is appended after the arg calls so a % in its path is never read as a
        // placeholder. An example line is "0\tDP-1\t-\t1920x1080+0+0\tall\t-\t/p.jpg".
        text += QStringLiteral("%1\t%2\t%3\t%4x%5+%6+%7\t%8\t%9\t")
                    .arg(monitor.number)
                    .arg(monitor.connector, monitor.identity.isEmpty() ? QStringLiteral("-") : monitor.identity)
                    .arg(monitor.width)
                    .arg(monitor.height)
                    .arg(monitor.x)
                    .arg(monitor.y)
                    .arg(monitor.own ? QStringLiteral("own") : QStringLiteral("all"),
                         monitor.position.isEmpty() ? QStringLiteral("-") : monitor.position) +
                QFile::decodeName(monitor.picture) + QLatin1Char('\n');
    }
    return text;
}

} // namespace vistrel::cli
