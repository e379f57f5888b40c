#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vistrel {

// The file that a picture reference of a page names, read the way a browser reads it: as a URL
// relative to the page's own location. So `/x/y.jpg` is that file, `y.jpg` lies beside the page,
// `#` starts a fragment and `?` a query that name no part of the file, `%xx` stands for the byte
// xx, and a backslash is a slash. Nothing when the reference names no local file: an empty
// reference, another scheme (http:, data:, javascript: ...), another host, or an escaped slash or
// NUL byte that a browser refuses as well.
std::optional<std::filesystem::path> resolvePictureReference(const std::filesystem::path& pageFile,
                                                             std::string_view reference);

} // namespace vistrel
