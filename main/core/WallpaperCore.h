#pragma once

#include "ActionResult.h"
#include "CoreServices.h"
#include "FollowedLibrary.h"
#include "MonitorWallpapers.h"
#include "SettingsActions.h"
#include "WallpaperApplier.h"
#include "common/AutoChange.h"
#include "common/RandomGenerator.h"
#include "common/SettingsStore.h"
#include "common/WallpaperHistory.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace vistrel {

class BackgroundTask;
class FollowedLibrary;
class NextPicturePrefetch;
class LogOutWatch;
class SettingsSaver;
class PictureLibrary;

// Who asked for an apply: the faces tell its outcome each in their own way.
enum class ApplySource
{
    Window,  // the window's Apply, its double click and its menu item
    Timer,   // the automatic change
    Outside, // another program: the bus, and the command line through it
    Layout,  // the desktop laid out again as the monitors changed
};

// An apply that did not end as asked, as the faces tell it (see WallpaperCore::applyFailed).
struct ApplyFailure
{
    ApplySource source = ApplySource::Window;
    // Whether the desktop shows the picture all the same (only its record failed).
    bool shown = false;
    // What went wrong, in words for the user.
    QString reason;
};

// What to apply, and for whom.
struct ApplyRequest
{
    ApplySource source = ApplySource::Window;
    // A row of the library, or -1 for `path`.
    int row = -1;
    // A picture by its path (bytes); the library's entry when the library holds that path.
    std::string path;
    // A text of the position list, or "auto" (from the picture's shape, else UsePosition).
    QString position;
    // The history entry a walk back or forth goes to; none for a wallpaper shown anew.
    std::optional<std::size_t> historyPlace;
    // Told the outcome once the desktop shows the picture, or once it is clear it will not.
    ControlAnswer answer;
    // The monitor the picture goes on alone (a name SessionMonitors::find knows); empty for all
    // monitors.
    QString monitor = {};
    // More monitors that get pictures of their own at once, each a row of the library: the
    // automatic change's pictures for each monitor.
    std::vector<std::pair<QString, int>> moreMonitors = {};
};

// The program's state and its actions, with no window: the library and the current wallpaper,
// applying a wallpaper in the background, the automatic change (its timer, interval and order),
// the visibility value, and the requests to show the window or to end. The window, the tray menu,
// the settings dialog and the bus are its faces: they call these actions and follow its signals.
class WallpaperCore : public QObject, public SettingsActions
{
    Q_OBJECT

public:
    explicit WallpaperCore(CoreServices& services, QObject* parent = nullptr);
    ~WallpaperCore() override;

    // A session that forgets the wallpaper at log-out gets the last one back now, in the
    // background; an apply asked for meanwhile calls it off.
    void restoreDesktop();
    // Reads the stored order, position, current wallpaper, automatic change, interval and
    // visibility, and switches the automatic change as stored.
    void loadSettings();
    // The stored interval, made one the change can use.
    void putIntervalInForce();

    // The user's settings, saved in the background (see SettingsSaver).
    SettingsSaver& settings() { return *m_saver; }

    // The library: `loadLibrary` reads Library.ostr and returns the entry count of its header.
    PictureLibrary& library() { return *m_library; }
    int loadLibrary();
    // Why the library file that is there could not be read by the last loadLibrary; empty when it
    // was read, or there is none.
    const QString& libraryProblem() const { return m_libraryProblem; }
    // The library file changed (the library manager ended): the faces read it again.
    void libraryFileChanged() { emit libraryChanged(); }
    // The folders the library follows (see FollowedLibrary), kept up to date from the first
    // loadLibrary on.
    FollowedLibrary& followedLibrary() { return *m_followed; }

    // The monitors and the pictures of those that have their own.
    const MonitorWallpapers& monitorWallpapers() const { return *m_monitorWallpapers; }
    // The text of NoSuchMonitor for the monitor `name`, with the monitors there are.
    QString noSuchMonitorText(const QString& name) const;

    // The current wallpaper: the key of the applied entry, and its 1-based row (0 for none).
    const std::string& currentWallpaper() const { return m_currentWallpaper; }
    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index) { m_currentIndex = index; }
    // The position in force: the stored one, then the last applied.
    const QString& position() const { return m_position; }

    // Every apply, whoever asks for it: the window's controls, the change timer, the history walk,
    // the bus. The desktop is set on a thread of its own; a second apply asked for meanwhile calls
    // the first off and follows it (the later one wins). Once the desktop shows the picture, the
    // settings and the history record it and wallpaperChanged tells it. An apply of the window or
    // the timer, while the window is minimized with UseAutoPosition on, takes the position from
    // the picture's shape. Done once started; NotFound, and nothing started, with no picture.
    // A picture for all monitors goes on every monitor connected now (their own pictures are let
    // go); one for a single monitor goes on that one alone, is kept as its own (monitorsChanged),
    // and leaves the current wallpaper and the history as they are: NoSuchMonitor, and nothing
    // started, for a monitor that is not there.
    ActionResult apply(ApplyRequest request);
    // What the window's controls show, which the change timer applies: the selected row (-1 for
    // none) and the position list's text, saved or not yet.
    void chooseRow(int row);
    void choosePosition(const QString& position);
    // The window was shown, hidden or minimized.
    void setWindowState(bool visible, bool minimized);
    // Whether the window is shown and not minimized.
    bool windowVisible() const { return m_windowVisible && !m_windowMinimized; }
    // Whether an apply (or the start-up's restore of the desktop) is at work.
    bool applying() const;
    // Waits for the apply at work and for the settings writes asked for so far, and handles their
    // outcomes.
    void finishWork();
    // The end: the apply at work is called off or recorded, the settings are saved, and no box
    // is shown from here on.
    void shutDown();
    // Whether the program is ending: the desktop logs out, or the program was told to end.
    bool programEnding() const;
    void endProgram();

    // The automatic change.
    ChangeOrder order() const { return m_order; }
    // Stores the order ("Sequence").
    void setOrder(ChangeOrder order);
    // Minutes between automatic changes.
    QString changeInterval() const { return QString::fromStdString(m_interval); }
    // Switches the automatic change on or off and stores the choice ("autoChange").
    void setAutoChange(bool on);
    // One minute of the change timer: counts it and, when the interval is reached, applies the
    // next or a random entry (or, with neither order, the chosen one) in the chosen position.
    void tick();

    bool autoChangeRunning() const override;
    void pauseAutoChange() override;
    void resumeAutoChange() override;
    void putAutoChangeInForce(bool on, const std::string& interval) override;
    SettingsDialogLoad dialogSettings() const override;
    void saveDialogSettings(const SettingsOkPlan& plan) override;
    bool startsAtLogOn() const override;
    bool severalMonitors() const override;
    // The shape a picture is shown in, for the preview: the whole desktop's for `position` "Span"
    // with several monitors, else that of `monitor` (a connector, empty for all monitors); empty
    // where neither applies.
    QSize shownShape(const QString& position, const QString& monitor) const;
    bool eachMonitorChanges() const override;
    void setEachMonitorChanges(bool each) override;
    QString setStartAtLogOn(bool on) override;

    // The window's visibility in percent, as stored (limited to what the window can show).
    std::string visibility() const;
    void setVisibility(const std::string& value, Durability durability);

    // Another program, the bus, the window's "Hide" or its close box asks for the window, or to
    // hide it into the tray; the user confirmed the exit.
    void requestShow()
    {
        m_lastWindowRequest = true;
        emit showRequested();
    }
    void requestHide()
    {
        m_lastWindowRequest = false;
        emit hideRequested();
    }
    void requestExit() { emit exitRequested(); }
    // Whether the last request to show or hide the window asked to show it; empty when none came.
    // A request that came while the start read its files is later than the start's own.
    std::optional<bool> lastWindowRequest() const { return m_lastWindowRequest; }

    // The window's life beside the tray, which the window and the tray face share here.
    // Whether the session has a notification area now; the tray face tells it.
    bool trayAvailable() const { return m_trayAvailable; }
    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    // The icon is wanted from the window's start to its end (trayIconWanted tells the tray face).
    void setTrayIconWanted(bool wanted) { emit trayIconWanted(wanted); }
    // Whether hiding into the tray shows the notice: not for the hiding of a hidden start.
    bool trayNoticeDue() const { return m_trayNoticeDue; }
    void setTrayNoticeDue(bool due) { m_trayNoticeDue = due; }
    // The stored `showInfo`, which says whether the notice was ever shown (see TrayHiding.h), and
    // its record once it has been.
    std::string trayNoticeRecord() const;
    void recordTrayNoticeShown();
    // Whether the window's close box closes it rather than hiding it into the tray: while it is
    // hidden there, and once the user confirmed the exit.
    bool windowMayClose() const { return m_windowMayClose; }
    void setWindowMayClose(bool may) { m_windowMayClose = may; }

    // The actions as another program asks for them (the bus): each is an apply of its own, whose
    // failure is only reported back, never told in a box.
    // After a walk back, the wallpaper that followed in the history; otherwise the next entry, in
    // the order of the automatic change.
    ActionResult next(ControlAnswer answer = {});
    // The wallpaper shown before the one shown now, in its position. Pictures gone since are
    // passed over.
    ActionResult previous(ControlAnswer answer = {});
    // Applies the picture at `path` (bytes), in `position`: "tile", "center", "stretch", or
    // "auto" (from the picture's shape, else the stored UsePosition), whether the library holds
    // it or not.
    // Each of these returns at once whether the action started; one that started gives its
    // `answer` once the desktop shows the picture, or with the reason it does not. An action
    // superseded by a later one is answered as the later one is.
    ActionResult applyPath(const std::string& path, const QString& position, ControlAnswer answer = {});
    // The same on one monitor alone (see apply).
    ActionResult applyPathToMonitor(const std::string& path, const QString& position, const QString& monitor,
                                    ControlAnswer answer = {});
    // Switches the automatic change, stores its interval (0 keeps the one in force) and order.
    void setAutoChange(bool on, unsigned minutes, bool random);

    // The wallpapers shown, the newest last (see WallpaperHistory).
    const WallpaperHistory& history() const { return m_history; }

    // The state as the bus tells it.
    // The stored path of the wallpaper shown, as bytes; its key when it is not in the library.
    QByteArray currentPath() const;
    // The minutes between automatic changes, 0 when the interval is not a number.
    unsigned intervalMinutes() const;
    // The window's visibility in percent, as last chosen (saved or not yet).
    unsigned visibilityPercent() const;

signals:
    // The library file was changed by another program: the faces read it again.
    void libraryChanged();
    // The library followed its folders: the rows changed in place of the file's. `chosenRow` is
    // the row of the entry that was chosen (under its new path when it was renamed), or -1.
    void libraryUpdated(int chosenRow);
    // The window starts or ends: its tray icon is wanted, or no longer.
    void trayIconWanted(bool wanted);
    // An apply of the library's `row` has started, asked for by `source`: the faces show that
    // entry as the one chosen.
    void applyStarted(int row, ApplySource source);
    void autoChangeSwitched(bool on);
    void intervalChanged(const QString& minutes);
    // An apply ended with the desktop showing `position`, and no later apply follows.
    void positionApplied(const QString& position);
    // An apply failed, and no later one follows. The change timer's failure is told once until
    // one of its applies succeeds again; nothing is told once the program ends.
    void applyFailed(const ApplyFailure& failure);
    // The settings could not be saved (told once until a save succeeds again); the values are
    // kept and saved with the next change.
    void settingsSaveFailed(const QString& reason);
    // Work is under way (the cursor tells it).
    void busyChanged(bool busy);
    void showRequested();
    void hideRequested();
    void exitRequested();
    // A wallpaper was applied and the desktop shows it, from whatever cause: its stored path
    // (bytes) and position.
    void wallpaperChanged(const QByteArray& path, const QString& position);
    // The monitors changed, or the picture one of them shows.
    void monitorsChanged();
    void orderChanged();
    void visibilityChanged();
    // The window was shown, hidden or minimized (see windowVisible).
    void windowVisibleChanged();

private:
    struct PendingApply
    {
        WallpaperApplier::Request request;
        int row = -1; // -1: a file outside the library, or the restore
        ApplySource source = ApplySource::Window;
        bool restore = false; // the start-up's restore of the desktop
        // The history entry a walk back or forth goes to; none for a wallpaper shown anew.
        std::optional<std::size_t> historyPlace;
        // Those who asked from outside, waiting for the outcome.
        std::vector<ControlAnswer> answers;
        // The monitor the picture goes on alone, and more that change with it.
        std::optional<SessionMonitor> monitor = {};
        std::vector<SessionMonitor> moreMonitors = {};
        // The last row applied, for the next change in order.
        int lastRow = -1;
        // The desktop laid out again for the monitors there are now (the restore's way too).
        bool relay = false;
    };
    // Queues `pending` as the apply that follows: the one at work is called off. A queued apply
    // that never started hands its answers on.
    void queueApply(PendingApply pending);
    // Gives the outcome of `done` to those waiting for it.
    void answerOutcome(const PendingApply& done, const WallpaperApplier::Outcome& outcome, bool superseded,
                       bool ending);
    // Starts the apply that waits, once the one at work has ended.
    void startPendingApply();
    void onLayoutFinished(const WallpaperApplier::Outcome& laid);
    void readMonitorMap();
    void onApplyFinished(const PendingApply& done, const WallpaperApplier::Outcome& outcome);
    // Records what the desktop shows after an apply on one monitor, or after a picture for all.
    void recordMonitors(const PendingApply& done, WallpaperApplier::Outcome& outcome);
    // Each monitor gets its own next picture (in order or at random), for the change timer or
    // `next`; nothing started (NotFound) with fewer than two monitors.
    ActionResult changeEachMonitor(ApplySource source, ControlAnswer answer);
    // The monitors changed: the desktop is laid out again, after the apply at work.
    void onMonitorLayoutChanged();
    void relayDesktop();
    // The monitors' pictures go to the settings.
    void saveMonitorPictures();
    void setBusy(bool busy);
    // The change timer and the faces' items, without storing the choice.
    void switchAutoChange(bool on);
    // Applies a picture by path from outside, as `applyPath` does, with the position list's text
    // or "auto", once the file is there and reads as a picture.
    ActionResult applyFile(const std::string& path, const QString& position, std::optional<std::size_t> historyPlace,
                           ControlAnswer answer);
    // The library's row whose stored path is `path`, or -1.
    int rowOfPath(const std::string& path) const;
    // Walks to the first history entry from `from` in steps of `step` whose picture is still there.
    ActionResult walkHistory(std::ptrdiff_t step, const ControlAnswer& answer);
    // Gets the picture that `next` (and the change timer, in order) would apply ready in the
    // background: after an apply has ended and once the library is read.
    void prepareNext();
    // An applied wallpaper goes into the history, which is saved.
    void recordShown(const PendingApply& done, const QString& position);
    // The followed folders' changes were written to the library file, which holds `entries`.
    void onFollowedWritten(const std::vector<LibraryEntry>& entries,
                           const std::vector<FollowedLibrary::Renamed>& renamed);

    CoreServices& m_services;
    SettingsStore m_store;
    std::unique_ptr<SettingsSaver> m_saver;
    std::unique_ptr<WallpaperApplier> m_applier;
    // The picture `next` would apply, got ready while idle (made at its first use; goes before
    // the applier it uses).
    std::unique_ptr<NextPicturePrefetch> m_nextPicture;
    PictureLibrary* m_library = nullptr;
    FollowedLibrary* m_followed = nullptr;
    MonitorWallpapers* m_monitorWallpapers = nullptr;
    // The monitors changed while an apply was at work: the desktop is laid out again after it.
    bool m_relayDue = false;
    BackgroundTask* m_applyTask = nullptr;
    LogOutWatch* m_logOut = nullptr;
    QTimer* m_changeTimer = nullptr;
    std::optional<PendingApply> m_pendingApply;
    bool m_busy = false;
    // A failed automatic change is told once until one succeeds again.
    bool m_autoFailureReported = false;
    bool m_layoutFailureReported = false;
    bool m_monitorMapRead = false;
    // What the window shows: the change timer applies it.
    int m_chosenRow = -1;
    QString m_chosenPosition;
    bool m_windowVisible = false;
    std::optional<bool> m_lastWindowRequest;
    bool m_trayAvailable = false;
    bool m_trayNoticeDue = false;
    bool m_windowMayClose = false;
    bool m_windowMinimized = false;
    WallpaperHistory m_history;
    // Where the walk stands once the applies asked for have ended: a second Previous asked for
    // while the first is at work goes one further back.
    std::optional<std::size_t> m_walkHeading;
    bool m_historyFailureReported = false;
    QByteArray m_currentPath;
    bool m_ended = false;

    std::string m_currentWallpaper;
    int m_currentIndex = 0;
    QString m_position;
    std::string m_interval;
    QString m_libraryProblem;
    ChangeOrder m_order = ChangeOrder::Unset;
    RandomGenerator m_random;
    AutoChange m_autoChange{m_random};
};

} // namespace vistrel
