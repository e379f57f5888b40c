#pragma once

class QWindow;

namespace vistrel {

// Readies a hidden top-level window to be shown in the normal state. A window that Qt minimized
// keeps the X11 hints that ask the window manager to map it minimized ("iconic") until after it
// has asked for the window to be mapped again; a window manager that reads the hints before Qt
// changes them maps the window minimized, and a window hidden into the tray would go straight
// back into it. Clears those hints on the X server first; nothing elsewhere, and nothing for a
// window that is on the screen.
void clearMinimizedHints(QWindow* window);

} // namespace vistrel
