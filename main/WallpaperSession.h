#pragma once

#include "ControlResult.h"
#include "KelvoreServices.h"
#include "WallpaperApplier.h"
#include "common/AutoChange.h"
#include "common/RandomGenerator.h"
#include "common/SettingsStore.h"
#include "common/WallpaperHistory.h"
#include "settings/AutoChangeSwitch.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;
class QWidget;

namespace vistrel {

class BackgroundTask;
class NextPicture;
class SessionEnd;
class SettingsSaver;
class WallListModel;

// The program's state and its actions, with no window: the library and the current wallpaper,
// applying a wallpaper in the background, the automatic change (its timer, interval and order),
// the visibility value, and the requests to show the window or to end. The window, the tray menu,
// the settings dialog and the bus are its faces: they call these actions and follow its signals.
class WallpaperSession : public QObject, public AutoChangeSwitch
{
    Q_OBJECT

public:
    explicit WallpaperSession(KelvoreServices& services, QObject* parent = nullptr);
    ~WallpaperSession() override;

    // The window over which boxes are shown (the failures of an apply or of a save).
    void setDialogOwner(QWidget* owner);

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
    WallListModel& library() { return *m_library; }
    int loadLibrary();
    // Why the library file that is there could not be read by the last loadLibrary; empty when it
    // was read, or there is none.
    const QString& libraryProblem() const { return m_libraryProblem; }
    // The library file changed (the library manager ended): the faces read it again.
    void reloadLibrary() { emit libraryChanged(); }

    // The current wallpaper: the key of the applied entry, and its 1-based row (0 for none).
    const std::string& currentWallpaper() const { return m_currentWallpaper; }
    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index) { m_currentIndex = index; }
    // The position in force: the stored one, then the last applied.
    const QString& position() const { return m_position; }

    // Applies `row` of the library in `position`. The desktop is set on a thread of its own; a
    // second apply asked for meanwhile calls the first off and follows it (the later one wins).
    // The settings record the wallpaper once the desktop shows it; a failure is told in a box.
    // `hidden`: the window is minimized, where the position may come from the picture's shape.
    // False, and nothing started, without a row.
    bool apply(int row, const QString& position, bool hidden);
    // Whether an apply (or the start-up's restore of the desktop) is at work.
    bool applying() const;
    // Waits for the apply at work and for the settings writes asked for so far, and handles their
    // outcomes.
    void finishWork();
    // The end: the apply at work is called off or recorded, the settings are saved, and no box
    // is shown from here on.
    void shutDown();
    // Whether the session of the desktop is ending (log-out, or the program was told to end).
    bool sessionEnding() const;
    void endSession();

    // The automatic change.
    ChangeOrder order() const { return m_order; }
    // Stores the order ("Sequence").
    void setOrder(ChangeOrder order);
    // Minutes between automatic changes.
    QString changeInterval() const { return QString::fromStdString(m_interval); }
    // Switches the automatic change on or off and stores the choice ("autoChange").
    void setAutoChange(bool on);
    // One minute of the change timer: counts it and, when the interval is reached, picks the
    // next or a random entry (changeDue) and applies it.
    void tick();

    bool autoChangeRunning() const override;
    void pauseAutoChange() override;
    void resumeAutoChange() override;
    void putAutoChangeInForce(bool on, const std::string& interval) override;

    // The window's visibility in percent, as stored (limited to what the window can show).
    std::string visibility() const;
    void setVisibility(const std::string& value, Durability durability);

    // Another program, or the bus, asks for the window, or to hide it into the tray; the user
    // confirmed the exit.
    void requestShow() { emit showRequested(); }
    void requestHide() { emit hideRequested(); }
    void requestExit() { emit exitRequested(); }

    // The actions as another program asks for them (the bus): each runs as the window's own
    // control runs it, but a failure is only reported back, never told in a box.
    // After a walk back, the wallpaper that followed in the history; otherwise the next entry, in
    // the order of the automatic change.
    ControlResult next(ControlAnswer answer = {});
    // The wallpaper shown before the one shown now, in its position. Pictures gone since are
    // passed over.
    ControlResult previous(ControlAnswer answer = {});
    // Applies the picture at `path` (bytes), in `position`: "tile", "center", "stretch", or
    // "auto" (from the picture's shape, else the stored UsePosition). A library entry is
    // selected and applied as the window applies it; another file is applied as it is.
    // Each of these returns at once whether the action started; one that started gives its
    // `answer` once the desktop shows the picture, or with the reason it does not. An action
    // superseded by a later one is answered as the later one is.
    ControlResult applyPath(const std::string& path, const QString& position, ControlAnswer answer = {});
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
    void libraryChanged();
    // The automatic change is due: `row` (0-based) is to be selected, -1 keeps the selection; the
    // face selects it and applies the selection. The apply is the change timer's.
    void changeDue(int row);
    void autoChangeSwitched(bool on);
    void intervalChanged(const QString& minutes);
    // An apply ended with the desktop showing `position`, and no later apply follows.
    void positionApplied(const QString& position);
    // An apply that failed and set nothing is told: the preview shows no picture.
    void applyFailed();
    // Work is under way (the cursor tells it).
    void busyChanged(bool busy);
    void showRequested();
    void hideRequested();
    void exitRequested();
    // A wallpaper was applied and the desktop shows it, from whatever cause: its stored path
    // (bytes) and position.
    void wallpaperChanged(const QByteArray& path, const QString& position);
    void orderChanged();
    void visibilityChanged();

private:
    struct PendingApply
    {
        WallpaperApplier::Request request;
        int row = -1;           // -1: a file outside the library, or the restore
        bool automatic = false; // asked for by the change timer
        bool quiet = false;     // asked for from outside: a failure is not told in a box
        bool restore = false;   // the start-up's restore of the desktop
        // The history entry a walk back or forth goes to; none for a wallpaper shown anew.
        std::optional<std::size_t> historyPlace;
        // Those who asked from outside, waiting for the outcome.
        std::vector<ControlAnswer> answers;
    };
    // Queues `pending` as the apply that follows: the one at work is called off. A queued apply
    // that never started hands its answers on.
    void queueApply(PendingApply pending);
    // Gives the outcome of `done` to those waiting for it.
    // The answer waiting for an apply of the window that did not start.
    void answerUnapplied();
    void answerOutcome(const PendingApply& done, const WallpaperApplier::Outcome& outcome, bool superseded,
                       bool ending);
    // Starts the apply that waits, once the one at work has ended.
    void startPendingApply();
    void onApplyFinished(const PendingApply& done, const WallpaperApplier::Outcome& outcome);
    void setBusy(bool busy);
    // The change timer and the faces' items, without storing the choice.
    void switchAutoChange(bool on);
    void reportSaveFailure(const QString& reason);
    // Applies a picture by path, as `applyPath` does, with the position list's text or "auto".
    ControlResult applyFile(const std::string& path, const QString& position, std::optional<std::size_t> historyPlace,
                            ControlAnswer answer);
    // Walks to the first history entry from `from` in steps of `step` whose picture is still there.
    ControlResult walkHistory(std::ptrdiff_t step, const ControlAnswer& answer);
    // Gets the picture that `next` (and the change timer, in order) would apply ready in the
    // background: after an apply has ended and once the library is read.
    void prepareNext();
    // An applied wallpaper goes into the history, which is saved.
    void recordShown(const PendingApply& done, const QString& position);

    KelvoreServices& m_services;
    QWidget* m_owner = nullptr;
    SettingsStore m_store;
    std::unique_ptr<SettingsSaver> m_saver;
    std::unique_ptr<WallpaperApplier> m_applier;
    // The picture `next` would apply, got ready while idle (made at its first use; goes before
    // the applier it uses).
    std::unique_ptr<NextPicture> m_nextPicture;
    WallListModel* m_library = nullptr;
    BackgroundTask* m_applyTask = nullptr;
    SessionEnd* m_sessionEnd = nullptr;
    QTimer* m_changeTimer = nullptr;
    std::optional<PendingApply> m_pendingApply;
    bool m_busy = false;
    // The apply the change timer asks for next; a failed automatic change is told once until one
    // succeeds again.
    bool m_nextApplyAutomatic = false;
    bool m_autoFailureReported = false;
    // The next apply is asked for from outside: it takes this position (one of the position
    // list's texts, or "auto") instead of the window's, and tells no failure in a box.
    std::optional<QString> m_outsidePosition;
    // The history entry the next apply of a library entry walks to (with m_outsidePosition).
    std::optional<std::size_t> m_outsideHistoryPlace;
    ControlAnswer m_outsideAnswer;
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
