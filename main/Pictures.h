#pragma once

#include <QIcon>
#include <QPixmap>

namespace vistrel {

// The program's icon: the main window's, the tray's and the dialogs'.
QIcon vistrelIcon();

// The transparency slider's knob, 16 x 16 pixels: a dark red ball at rest, a lighter one while
// the mouse button is held on it.
QPixmap knobPicture(bool pressed);

} // namespace vistrel
