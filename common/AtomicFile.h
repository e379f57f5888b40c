#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// Replaces `file` with `bytes`: the bytes go to a temporary file in the same folder, are flushed,
// and the temporary file is renamed over `file`, so a failed or interrupted write leaves the old
// file whole. Returns an empty string on success, otherwise the reason, fit to show a user.
std::string replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The whole content of a file, or nothing when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

} // namespace vistrel
