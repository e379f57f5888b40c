#pragma once

#include "Twips.h"
#include "main/KelvoreServices.h"
#include "main/core/WallpaperCore.h"

#include <QMainWindow>

#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;

namespace vistrel {

class MenuCommands;
class PreviewView;
class VisibilityControl;
class WallListView;
class WallpaperCore;

// The main window: it holds the controls, the menus and the order of events. What it does is the
// core's (WallpaperCore): the window calls its actions and follows its signals.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    frmMain(WallpaperCore& core, KelvoreServices& services, QWidget* parent = nullptr);
    ~frmMain() override;

    // Loads the window (settings, list, opacity), puts the change interval in force and shows the
    // window, or keeps it off the screen for a minimized start.
    void start();

    // Fills `WallList` from the library file; returns the entry count stored in its header.
    int getWallpaperList();
    // Selects the current wallpaper in the list (else the first entry) and refreshes the preview.
    void selectCurrentWall();
    void loadSettings();
    // Applies the selected entry as the desktop wallpaper, in the position the list shows.
    virtual void applyWallpaper();
    // Builds the preview page of the selected entry and shows it in `previewH`.
    virtual bool refreshPreview();

    WallpaperCore& core() { return m_core; }
    MenuCommands& commands() { return *m_commands; }
    // The icon's menu, which the tray face shows.
    QMenu* trayMenu() const { return m_mnuTray; }
    // The steps of hiding into the tray and coming back that concern the window's own controls:
    // the picture `Preview` emptied, `previewH` navigated to "about:blank", and the preview of the
    // selected entry built again (the list's click).
    void clearPicture();
    void blankPreview();
    void showSelectedPreview();
    VisibilityControl& visibility() { return *m_visibility; }
    WallListView* wallList() const { return m_WallList; }
    PreviewView* previewBrowser() const { return m_previewH; }
    QLabel* pictureHolder() const { return m_Preview; }
    QComboBox* positionList() const { return m_cboPosition; }
    // "All monitors", then each monitor; shown with several monitors only.
    QComboBox* monitorList() const { return m_cboMonitor; }
    // The scale of the window's layout, from the user's text size and the screen's free area.
    const TwipLayout& layout() const { return m_layout; }

    // The program ends (the desktop logs out, or the program is told to end): the window closes at once,
    // without a question.
    void endProgram();

signals:
    // The window has closed for good: the icon timer is stopped and the icon removed.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The resize handler: minimizing hides the window into the tray, any other state puts it in
    // the bottom-right corner.
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The controls and the menus in their places (frmMainLayout.cpp), then their connections.
    // The layout's scale on the primary screen for the user's text size.
    TwipLayout layoutForScreen() const;
    void buildControls();
    // Keeps the place of a control of the client area, in twips of the design; a caption also
    // keeps its text whole in its place.
    void place(QWidget* control, const QRect& twips);
    void placeCaption(QLabel* label, const QRect& twips);
    // Puts every control in its place at m_layout's scale, with the dialog font at that scale.
    void applyLayout();
    // The user's text size changed: the window is laid out again at the scale for it.
    void relayout();
    void buildMenus();
    // The client area's height: with the monitor's row when there are several monitors.
    int clientHeightTwips() const;
    // Fills the monitor's choice from the core's monitors, keeping the one chosen where it is
    // still there, and shows its row with several monitors only.
    void updateMonitorList();
    // Gives the preview the shape of what it stands for: the monitor chosen, the whole desktop for
    // one picture across the monitors, else the box of the design.
    void fitPreview();
    // The monitor chosen in the list, by its connector; empty for all monitors.
    QString chosenMonitor() const;
    void wireControls();
    // Follows the core's signals.
    void followCore();
    // The end of the window's life: stops the icon timer, removes the icon, closes the dialogs.
    void unload();
    void formLoad();
    void showAtStart();

    void onWallListClick();
    void onWallListDoubleClick();
    void onCboPositionClick();
    // An apply asked for elsewhere (the change timer, another program) has started: selects its
    // entry and shows its preview while the window is shown.
    void onApplyStarted(int row, ApplySource source);
    // An apply failed: the preview shows no picture, and the window's and the timer's own
    // failures are told in a box.
    void onApplyFailed(const ApplyFailure& failure);
    void onExitConfirmed();

    WallpaperCore& m_core;
    KelvoreServices& m_services;
    TwipLayout m_layout;
    struct Place
    {
        QWidget* control;
        QRect twips;
        bool fitCaption;
    };
    std::vector<Place> m_places;
    QWidget* m_client = nullptr;
    MenuCommands* m_commands = nullptr;
    VisibilityControl* m_visibility = nullptr;

    // Controls, owned by the window.
    WallListView* m_WallList = nullptr;
    PreviewView* m_previewH = nullptr;
    QLabel* m_Preview = nullptr;
    QLabel* m_pback = nullptr;
    QRadioButton* m_optOrdered = nullptr;
    QRadioButton* m_optRandom = nullptr;
    QComboBox* m_cboPosition = nullptr;
    QLabel* m_lblMonitor = nullptr;
    QComboBox* m_cboMonitor = nullptr;
    bool m_monitorRowShown = false;
    QRect m_previewBox; // the preview's place, in pixels, before fitPreview()
    QLabel* m_lblVS = nullptr;
    QLabel* m_imgVS = nullptr;
    QLineEdit* m_txtTrans = nullptr;
    QLineEdit* m_txtinterval = nullptr;
    QPushButton* m_btnExit = nullptr;
    QPushButton* m_btnHide = nullptr;
    QPushButton* m_btnApply = nullptr;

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
    bool m_startMinimized = false;
    bool m_unloaded = false;
};

} // namespace vistrel
