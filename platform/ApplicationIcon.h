#pragma once

#include <QIcon>

namespace vistrel {

// The program's icon, the one its menu entry names: from the icon theme where the application is
// installed (so that a StatusNotifierItem host is given the icon's name), else the same drawing
// built into the program, at every size from 16 to 256 pixels.
QIcon applicationIcon();

} // namespace vistrel
