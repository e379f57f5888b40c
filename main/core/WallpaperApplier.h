#pragma once

#include "common/IniFile.h"
#include "common/WallpaperPosition.h"
#include "platform/PictureFile.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vistrel {

// The box's text for a picture refused only because it has more pixels than the programs read.
QString pictureTooLargeText(const QString& key, QSize size);
// The same in one line, without the box's button, as the bus and the command line say it.
QString pictureTooLargeReason(const QString& picture, QSize size);

class DesktopBackend;
class KeyStore;
class SettingsStore;
class SpecialFolders;

// Makes one library entry the desktop wallpaper: loads the picture from the entry's stored path,
// writes it as the desktop bitmap, chooses the position, hands the bitmap to the desktop and,
// only once the desktop shows it, writes the desktop key's two values; the caller then records
// the choice in the settings. The window keeps only the wiring: which entry is selected, the
// position list, the preview.
//
// run() touches no setting, so that it can run on a thread of its own while the window stays
// usable; apply() is the whole of it on the calling thread. Nothing here shows a box: the outcome
// says what happened, and failureText() says it in words for the user.
class WallpaperApplier
{
public:
    struct Entry
    {
        std::string key; // the list key: the full path in lower case
        // The path as the library stores it, used to read the file: bytes, which need not be UTF-8.
        std::filesystem::path storedPath;
    };
    // A monitor that shows a picture of its own.
    struct OwnMonitor
    {
        QString connector; // as the desktop names it now
        // The name it keeps whatever connector it uses (its identity, else its connector): its
        // bitmap is named after it.
        QString name;
        std::filesystem::path picture; // the picture's path as stored
        QString position;              // a text of the position list; any other text centres
        QSize pixelSize;               // the monitor's size in device pixels
        QRect geometry = {};           // its place in the desktop's coordinates
    };
    struct Request
    {
        Entry entry;
        QString position; // the text of the position list
        // Whether the position is chosen from the picture's shape (minimized, with UseAutoPosition
        // on), and the position it falls back to then (UsePosition).
        bool autoPosition = false;
        std::string fallbackPosition;
        // For a picture that goes on one monitor only: that monitor (its picture and position are
        // the entry and the position above), and the other monitors that keep their own.
        std::optional<OwnMonitor> monitor;
        std::vector<OwnMonitor> otherMonitors;
        // That monitor's own picture before, put back when the new one cannot be kept.
        std::optional<OwnMonitor> monitorBefore = {};
        // More monitors that get a new picture of their own with this one (their pictures and
        // positions in them), as the automatic change gives each monitor its own.
        std::vector<OwnMonitor> moreMonitors = {};
    };
    enum class Status
    {
        Applied,    // the desktop shows the picture
        Unreadable, // the picture could not be read: nothing changed
        NotSet,     // the desktop could not be set, or the bitmap written: the previous wallpaper stays
        CalledOff,  // a later apply or the program's end stopped it: the previous wallpaper stays
    };
    struct Outcome
    {
        Status status = Status::NotSet;
        bool applied = false; // status == Applied
        std::string key;      // the entry's key
        QString picture;      // the picture's path as stored, for messages
        QString position;     // the position in force afterwards, to show in the position list
        // Why the desktop was not set (NotSet), or, for a desktop that shows the picture, what of
        // it could not be recorded; in words for the user.
        QString failure;
        // The picture's size, for a picture that could not be read only because it is too large.
        std::optional<QSize> tooLarge;
        // Monitors of their own that were not there when the desktop was set (their connectors).
        QStringList missing;
        // Of the request's moreMonitors, those whose pictures could not be read (their connectors).
        QStringList unread;
    };

    WallpaperApplier(KeyStore& keys, DesktopBackend& desktop, SettingsStore& settings, SpecialFolders& folders);

    // The request the window makes of the position list's text; `minimized` whether the window is
    // minimized, when the position may be chosen from the picture's shape.
    Request request(const Entry& entry, const QString& position, bool minimized) const;
    // Sets the desktop; safe on a thread other than the window's. The desktop's tools are stopped
    // when the calling thread's CommandCancellation is raised.
    Outcome run(const Request& request);
    // Records an applied wallpaper in the settings (CurrentWallpaper, wPosition).
    WriteResult record(const Outcome& outcome);
    // What went wrong with an outcome that was not a plain success, in words for the user; empty
    // for a plain success or an apply called off.
    static QString failureText(const Outcome& outcome);

    // All of it on this thread: run, then the record (a record that fails is in the failure).
    Outcome apply(const Entry& entry, const QString& position, bool minimized);

    // Draws ahead of time, on the calling thread, the desktop that applying `entry` in `position`
    // (a text of the position list) would show, for a desktop the program draws itself; applying
    // it, unchanged, then skips the decoding. False when nothing was prepared (another kind of
    // desktop, a position chosen otherwise, a picture that cannot be read).
    bool prepare(const Entry& entry, const QString& position);

    // The path of a shell special folder, or empty text when it cannot be found.
    QString getSpecialFolder(int folder) const;
    // The desktop bitmap below the application-data folder.
    QString desktopBitmapPath() const;

    // In a session that forgets the wallpaper when it ends, puts the desktop bitmap back in the
    // position the desktop key holds, and the pictures of monitors of their own on them. False
    // when there was nothing to do or it failed. Runs the desktop's tools: for a thread other than
    // the window's.
    bool restoreDesktop(const std::vector<OwnMonitor>& own = {});
    // Lays the desktop out again for the monitors there are now: the desktop bitmap on every
    // monitor but `own`, which show their own pictures (a monitor's bitmap is written again when
    // it is missing or made for another size). Applied, NotSet or Unreadable (a picture of a
    // monitor that cannot be read: the desktop is left as it was). For a thread other than the
    // window's.
    Outcome showOnMonitors(const std::vector<OwnMonitor>& own);
    // The bitmap a monitor of its own shows, named after its stable name, beside the desktop bitmap.
    QString monitorBitmapPath(const QString& name) const;

private:
    WallpaperPlacement desktopPlacement() const;
    // Applies `request.entry` to `request.monitor` alone.
    Outcome runOnMonitor(const Request& request);
    // Writes a monitor's bitmap for a picture whose size is `pictureSize`.
    PictureFile::BitmapCopy writeMonitorBitmap(const OwnMonitor& monitor, QSize pictureSize) const;
    // Hands the desktop bitmap and the monitors' own bitmaps to the desktop; `pixels`, where not
    // null, are what the last of `own` shows, for a desktop the program draws.
    bool setMonitors(const std::vector<OwnMonitor>& own, Outcome& outcome, const QImage& pixels = QImage()) const;
    // Why the bitmap could not be written: the disk's own words where they can be found.
    QString bitmapFailure(const QString& bitmap, QSize pictureSize) const;

    KeyStore& m_keys;
    DesktopBackend& m_desktop;
    SettingsStore& m_settings;
    SpecialFolders& m_folders;
};

} // namespace vistrel
