#pragma once

#include <QString>

namespace vistrel {

// The running executable, from /proc/self/exe.
QString executablePath();
QString executableFolder();
// The file name of the executable without its folder, e.g. "Ostrand".
QString executableName();

} // namespace vistrel
