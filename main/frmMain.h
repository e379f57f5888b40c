#pragma once

#include "KelvoreServices.h"
#include "WallpaperApplier.h"
#include "common/AutoChange.h"
#include "common/RandomGenerator.h"
#include "common/SettingsStore.h"

#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;

namespace vistrel {

class BackgroundTask;
class MenuCommands;
class SettingsSaver;
class PreviewView;
class SessionEnd;
class TransparencyControl;
class TrayController;
class WallListModel;
class WallListView;

// The main window: it holds the controls, the menus and the order of events, and hands the work
// to the classes that know each feature.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit frmMain(KelvoreServices& services, QWidget* parent = nullptr);
    ~frmMain() override;

    // Loads the window (settings, list, opacity), puts the change interval in force and shows the
    // window, or keeps it off the screen for a minimized start.
    void start();

    // Fills `WallList` from the library file; returns the entry count stored in its header.
    int getWallpaperList();
    // Selects the current wallpaper in the list (else the first entry) and refreshes the preview.
    void selectCurrentWall();
    void loadSettings();
    // Applies the selected entry as the desktop wallpaper. The desktop is set on a thread of its
    // own while the window stays usable; a second apply asked for meanwhile calls the first off
    // and follows it (the later one wins). The settings record the wallpaper once the desktop
    // shows it; a failure is told in a box.
    virtual void applyWallpaper();
    // Whether an apply (or the start-up's restore of the desktop) is at work.
    bool applying() const;
    // Waits for the apply at work and for the settings writes asked for so far, and handles their
    // outcomes: for the end of the window, and for tests.
    void finishWork();
    // Builds the preview page of the selected entry and shows it in `previewH`.
    virtual bool refreshPreview();
    // Puts the program's icon into the notification area (true) or takes it out (false).
    void Update(bool IconOn);
    // A balloon at the tray icon (eIcon 1 information, 2 warning, 3 error); nothing without balloons.
    void ShowBalloonTip(const QString& sMessage, const QString& sTitle, int eIcon, int lTimeOutMs);
    // "Library Manager": runs the library manager, waits for it and reloads the list.
    void runLibraryManager();
    MenuCommands& commands() { return *m_commands; }
    // A tick of `timerCycle`: counts a minute and, when the interval is reached, selects the next
    // or a random entry, shows its preview while the window is shown and applies it.
    void onTimerCycleTick();
    // The tray's "Enable" and "Disable": switch the automatic change on or off.
    void setAutoChange(bool on);

    KelvoreServices& services() { return m_services; }
    SettingsStore& settings() { return *m_settings; }
    // The window's settings writes, saved in the background (see SettingsSaver).
    SettingsSaver& settingsSaver() { return *m_saver; }
    WallListModel& wallModel() { return *m_wallModel; }
    WallListView* wallList() const { return m_WallList; }
    PreviewView* previewBrowser() const { return m_previewH; }
    QLabel* pictureHolder() const { return m_Preview; }
    QComboBox* positionList() const { return m_cboPosition; }
    QTimer* changeTimer() const { return m_timerCycle; }
    TransparencyControl& transparency() { return *m_transparency; }
    TrayController& tray() { return *m_tray; }

    // The current wallpaper: the key of the applied entry.
    const std::string& currentWallpaper() const { return m_currentWallpaper; }
    void setCurrentWallpaper(std::string key) { m_currentWallpaper = std::move(key); }
    // 1-based position of the current wallpaper in `WallList`.
    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index) { m_currentIndex = index; }
    // Minutes between automatic changes, as the text of `txtinterval`.
    const QString& changeInterval() const { return m_changeInterval; }

    bool ntFamily() const { return m_ntFamily; }
    bool balloons() const;
    bool trayNotice() const;
    void setTrayNotice(bool on);
    // True while the window is hidden in the tray and once the user confirmed the exit; a close
    // is let through only then.
    bool closeAllowed() const;
    void setCloseAllowed(bool on);
    // The session ends (log-out, or the program is told to end): the window closes at once,
    // without a question.
    void endSession();

signals:
    // The window has closed for good: the icon timer is stopped and the icon removed.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The resize handler: minimizing hides the window into the tray, any other state puts it in
    // the bottom-right corner.
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildTray();
    // The end of the window's life: stops the icon timer, removes the icon, closes the dialogs.
    void unload();
    void formLoad();
    void showAtStart();

    void onWallListClick();
    void onWallListDoubleClick();
    void onCboPositionClick();
    void onOptOrderedClick();
    void onOptRandomClick();
    ChangeOrder changeOrder() const;
    // The change timer and the tray's two items, without storing the choice.
    void switchAutoChange(bool on);

    std::filesystem::path appFile(std::string_view relativeName) const;
    std::filesystem::path dataFile(std::string_view name) const;
    void writeSetting(std::string_view key, const QString& value);
    void reportSaveFailure(const QString& reason);
    bool sessionEnding() const;

    struct PendingApply
    {
        WallpaperApplier::Request request;
        int row = -1;           // -1: the start-up's restore of the desktop
        bool automatic = false; // asked for by the change timer
    };
    // Starts the apply that waits, once the one at work has ended.
    void startPendingApply();
    void onApplyFinished(const PendingApply& done, const WallpaperApplier::Outcome& outcome);
    void showApplyBusy(bool busy);

    KelvoreServices& m_services;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<SettingsSaver> m_saver;
    MenuCommands* m_commands = nullptr;
    TransparencyControl* m_transparency = nullptr;
    std::unique_ptr<WallpaperApplier> m_applier;
    WallListModel* m_wallModel = nullptr;
    TrayController* m_tray = nullptr;
    BackgroundTask* m_applyTask = nullptr;
    std::optional<PendingApply> m_pendingApply;
    bool m_applyBusyShown = false;
    // The apply the change timer asks for next; a failed automatic change is told once until one
    // succeeds again.
    bool m_nextApplyAutomatic = false;
    bool m_autoFailureReported = false;

    // Controls, owned by the window.
    WallListView* m_WallList = nullptr;
    PreviewView* m_previewH = nullptr;
    QLabel* m_Preview = nullptr;
    QLabel* m_pback = nullptr;
    QRadioButton* m_optOrdered = nullptr;
    QRadioButton* m_optRandom = nullptr;
    QComboBox* m_cboPosition = nullptr;
    QLabel* m_lblVS = nullptr;
    QLabel* m_imgVS = nullptr;
    QLineEdit* m_txtTrans = nullptr;
    QLineEdit* m_txtinterval = nullptr;
    QPushButton* m_btnExit = nullptr;
    QPushButton* m_btnHide = nullptr;
    QPushButton* m_btnApply = nullptr;
    QTimer* m_timerCycle = nullptr;

    // Menus.
    QAction* m_mnuSWall = nullptr;
    QAction* m_mnuExit = nullptr;
    QAction* m_mnuSInet = nullptr;
    QAction* m_mnuOstr = nullptr;
    QAction* m_mnuSettings = nullptr;
    QAction* m_mnuCont = nullptr;
    QAction* m_mnulic = nullptr;
    QAction* m_mnuReadme = nullptr;
    QAction* m_mnuAbout = nullptr;
    QMenu* m_mnuTray = nullptr;
    QAction* m_TmnuOpen = nullptr;
    QAction* m_tmnuEnable = nullptr;
    QAction* m_tmnuDisable = nullptr;
    QAction* m_TmnuOstr = nullptr;
    QAction* m_TmnuSettings = nullptr;
    QAction* m_TmnuExt = nullptr;

    // Window state.
    std::string m_currentWallpaper;
    QString m_changeInterval;
    int m_currentIndex = 0;
    RandomGenerator m_random;
    AutoChange m_autoChange{m_random};
    bool m_ntFamily = false;
    bool m_startMinimized = false;
    // The session is ending (log-out): the window closes without a question.
    SessionEnd* m_sessionEnd = nullptr;
    bool m_unloaded = false;
    bool m_shownOnce = false;
};

} // namespace vistrel
