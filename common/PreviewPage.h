#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vistrel {

// Positions as `cboPosition` lists them; the index selects the preview page.
namespace previewposition {
inline constexpr int kCenter = 0;
inline constexpr int kTile = 1;
inline constexpr int kStretch = 2;
// Offered with several monitors; the box shows one monitor, so the picture is stretched over it.
inline constexpr int kSpan = 3;
} // namespace previewposition

// The text of Preview.html for a picture and a position index: the picture stretched over the
// box, tiled as the page background, or centred in the box at a third of its size. Any other index
// gives the empty text. The reference is written so that a browser, and the preview view, read it
// back as exactly the bytes given: a `"` becomes `&quot;`, and the bytes that an attribute or a URL
// would read as something else (`%`, `#`, `?`, `\`, `&`, control characters, bytes outside ASCII,
// blanks at either end) are percent-encoded. Every other character stands as it is.
std::string buildPreviewPage(std::string_view reference, int positionIndex);

// Replaces the page file with `page`, atomically. An existing page file that cannot be opened for
// writing (a read-only file) is left as it is, as overwriting it in place would fail: the old page
// stays and is shown again. Returns whether the new page was written.
bool writePreviewPage(const std::filesystem::path& file, std::string_view page);

} // namespace vistrel
