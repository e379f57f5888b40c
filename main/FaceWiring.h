#pragma once

namespace vistrel {

class TrayController;
class TrayIcon;
class WallpaperCore;
class frmMain;

// The tray face beside the main window, before the window starts: the icon and its menu, hiding
// into the tray and coming back. The window owns it; the steps of hiding and coming back that
// concern the window's own controls reach them here, so that neither face knows the other.
TrayController* connectTray(frmMain& window, WallpaperCore& core, TrayIcon* icon);

} // namespace vistrel
