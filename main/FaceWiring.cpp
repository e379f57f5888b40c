/*
 * Builds the tray controller for the main window and connects its three requests to the window's
 * slots for clearing the picture, blanking the preview and showing the selected preview, so the
 * tray and window never name each other.
 */
#include "FaceWiring.h"

#include "main/tray/TrayController.h"
#include "main/window/frmMain.h"

namespace vistrel {

TrayController* connectTray(frmMain& window, WallpaperCore& core, TrayIcon* icon)
{
    auto* tray = new TrayController(icon, core, &window, window.trayMenu());
    QObject::connect(tray, &TrayController::emptyPictureRequested, &window, &frmMain::clearPicture);
    QObject::connect(tray, &TrayController::blankPreviewRequested, &window, &frmMain::blankPreview);
    QObject::connect(tray, &TrayController::listClickRequested, &window, &frmMain::showSelectedPreview);
    return tray;
}

} // namespace vistrel
