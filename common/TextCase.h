#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// Lower-cases UTF-8 text letter by letter, Unicode-aware (É → é, not only A–Z); bytes that are
// not valid UTF-8 pass through unchanged. Library keys and the stored current wallpaper use it.
std::string lowerCaseKey(std::string_view utf8);

} // namespace vistrel
