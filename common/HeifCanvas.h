#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vistrel {

// The largest canvas, in pixels, that the derived images of a HEIF file ask for: a grid of tiles
// ("grid") and an overlay of images ("iovl") each give the size of the picture they make in their
// own few bytes, apart from the size in the file's header (its "ispe" properties). A decoder
// allocates the canvas at that size before it decodes a tile, so a file of a few hundred bytes
// may ask for gigabytes while its header claims 16 x 12.
//
// 0 when the file holds no derived image. Nothing when it holds one whose canvas cannot be read
// here (a box or an extent cut short, data in a form this reader does not take): a picture whose
// cost cannot be known is not decoded.
std::optional<std::uint64_t> largestHeifCanvas(std::string_view file);

} // namespace vistrel
