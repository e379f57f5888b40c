#pragma once

class QWidget;

namespace vistrel {

// Shows a top-level window made from a plain QWidget to assistive technology as a window (a frame
// on AT-SPI) rather than as an anonymous filler, so a screen reader announces it by its title as
// it does main windows and dialogs. Called before anything asks about the window.
void announceAsWindow(QWidget* window);

} // namespace vistrel
