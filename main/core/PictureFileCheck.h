#pragma once

#include "ActionResult.h"

#include <string>

namespace vistrel {

// Whether the file at `path` (bytes) can be applied as it is named: NotFound for no file (or a
// path no file can have), NotAPicture for a folder, a special file or a file no picture reader
// knows by its first bytes, Done otherwise. Nothing beyond the file's head is read.
ActionResult checkPictureFile(const std::string& path);

} // namespace vistrel
