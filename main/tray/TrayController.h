#pragma once

#include "platform/TrayIcon.h"

#include <QObject>
#include <QPointer>

#include <string>
#include <string_view>

class QMenu;
class QWidget;

namespace vistrel {

class WallpaperCore;

// The main window's life in the notification area: the icon, which follows the tray host as it
// comes and goes; the resize handler, which hides the window into the tray when it is minimized
// and puts it in the bottom-right corner otherwise; the notice balloon; and the icon's clicks.
class TrayController : public QObject
{
    Q_OBJECT

public:
    // Serves `window` (which owns it) and the core: it follows the window's changes of state,
    // the core's requests to show and hide the window and its wish for the icon, tells the core
    // whether there is a notification area, and keeps its notice flag in the core's settings.
    // `mnuTray` is the icon's menu, whose default item opens the window. Without a notification
    // area (`tray` empty) minimizing leaves the window in the task list.
    TrayController(TrayIcon* tray, WallpaperCore& core, QWidget* window, QMenu* mnuTray);

    // Puts the icon into the notification area (again, when it lost it) or takes it out.
    void Update(bool IconOn);
    // Shows a balloon at the icon; eIcon as the shell numbers them (1 information, 2 warning,
    // 3 error). Nothing where the notification area shows no balloons.
    void ShowBalloonTip(const QString& sMessage, const QString& sTitle, int eIcon, int lTimeOutMs);

    // The resize handler: runs on every change of the window's state.
    void onWindowStateChanged();
    // The window's first showing puts it in the corner as every later one does; the preview was
    // just built by the start-up, so it is not built again.
    void onFirstShow();
    // `btnHide` (and the close box while the window is shown): minimizes the window, which hides
    // it into the tray. Use this rather than setting the minimized state by hand on X11.
    void hideWindow();
    // `TmnuOpen`: the window comes back in the state it had before it was hidden.
    void openMainWindow();
    // Another program asks for the window (a second start): it comes back as from the icon, or
    // comes to the front where it is shown; an open modal dialog stays above it.
    void showWindow();
    // What the user did on the icon.
    void onActivated(TrayIcon::Activation activation);
    // A tray host came or went: the icon back into a new notification area, and a window hidden
    // in one that went away back where the user can find it.
    void onHostChanged();

    // Whether the session has a notification area now.
    bool hostAvailable() const { return m_tray && m_tray->hostAvailable(); }
    bool balloons() const { return m_balloons; }
    Qt::WindowStates savedWindowState() const { return m_savedState; }

signals:
    // The steps of hiding into the tray and coming back that concern the window's own controls,
    // in their order among the others: the picture `Preview` emptied, `previewH` navigated to
    // "about:blank", and the preview of the selected entry built again (the list's click).
    void emptyPictureRequested();
    void blankPreviewRequested();
    void listClickRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveToCorner();
    // Moves the window's frame into the bottom-right corner of its screen's work area; true when
    // the window was on the screen with its frame known, so that the place is final.
    bool placeInCorner();
    void saveState();
    // Brings the hidden or minimized window back in `state`, on the screen and active, below a
    // modal dialog that is open.
    void restore(Qt::WindowStates state);
    void raiseModal();

    TrayIcon* m_tray;
    WallpaperCore& m_core;
    QPointer<QWidget> m_window;
    QPointer<QMenu> m_mnuTray;
    bool m_balloons = false;
    // Whether the icon is wanted (between Update(true) and Update(false)).
    bool m_iconOn = false;
    bool m_shownOnce = false;
    // How many more times the corner is computed again as the window shows or moves: the corner
    // was computed before the window was on the screen, or without its frame known.
    static constexpr int kCornerRetries = 4;
    int m_cornerRetries = 0;
    Qt::WindowStates m_savedState = Qt::WindowNoState;
};

} // namespace vistrel
