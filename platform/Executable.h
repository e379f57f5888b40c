#pragma once

#include <QString>

#include <filesystem>

namespace vistrel {

// The running executable, from /proc/self/exe, with links resolved. The paths are the file
// system's bytes, so that a folder whose name is not UTF-8 is still found; decode them only to
// show them.
std::filesystem::path executablePath();
std::filesystem::path executableFolder();
// The file name of the executable without its folder, e.g. "Ostrand", for messages.
QString executableName();

} // namespace vistrel
