#pragma once

#include <QPixmap>

namespace vistrel {

// The visibility slider's knob, 16 x 16 pixels: a dark red ball at rest, a lighter one while
// the mouse button is held on it.
QPixmap knobPicture(bool pressed);

} // namespace vistrel
