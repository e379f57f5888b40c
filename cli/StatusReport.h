#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QVariantMap>

#include <filesystem>
#include <string>

namespace vistrel::cli {

// What `vistrel status` tells: the bus interface's properties, and whether Kelvore runs.
struct StatusReport
{
    bool running = false;
    QByteArray currentWallpaper; // the path's bytes; empty when none was applied
    QString position;            // tile, center or stretch
    bool autoChange = false;
    uint interval = 0; // minutes
    bool random = false;
    uint visibility = 0; // percent
    bool windowVisible = false;
    uint libraryCount = 0;
    QByteArrayList followedFolders; // paths as bytes, in the order they were followed
    struct Monitor
    {
        uint number = 0;
        QString connector;
        QString identity; // empty when the display gives none
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        QByteArray picture; // the path's bytes
        QString position;
        bool own = false; // the picture is the monitor's own, not the one of all monitors
    };
    // The monitors of the session, known while the program runs.
    QList<Monitor> monitors;
};

// From the properties of the running program (org.freedesktop.DBus.Properties.GetAll).
StatusReport statusFromProperties(const QVariantMap& properties);
// From the files of the data folder, when the program does not run: the settings in the user's
// section, the library and the history.
StatusReport statusFromDataFolder(const std::filesystem::path& dataFolder, const std::string& section);

// One JSON object on one line. currentWallpaper is the path as text (bytes that are not UTF-8
// become U+FFFD), currentWallpaperBytes the same path exactly, as numbers 0-255; followedFolders
// the folders' paths as text.
QByteArray statusJson(const StatusReport& status);
// Lines a person reads.
QString statusText(const StatusReport& status);
// One line a monitor, its fields apart by tabs: number, connector, identity ("-" for none), size
// and place (WIDTHxHEIGHT+X+Y), "own" or "all", position, picture.
QString monitorLines(const StatusReport& status);

} // namespace vistrel::cli
