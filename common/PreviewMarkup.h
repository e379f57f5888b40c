#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The small part of HTML that the preview view draws, read the way a browser's parser reads it:
// attributes without a blank between them still count, the first of two equal attributes wins,
// tags it does not know are passed over, and nothing in the text can make the reader fail.
struct PreviewImage
{
    std::string source;          // the src attribute, character references decoded
    std::optional<double> width; // the width and height attributes, in pixels
    std::optional<double> height;
    double zoom = 1.0; // a `zoom` declaration of its style
};

enum class CellAlign
{
    Start,
    Center,
    End
};

// Consecutive images outside a table share a line; a table is a box of at least its given size
// whose first cell places everything inside the table.
struct PreviewBlock
{
    bool isTable = false;
    std::optional<double> width;
    std::optional<double> height;
    CellAlign horizontal = CellAlign::Start;
    CellAlign vertical = CellAlign::Center;
    std::vector<PreviewImage> images;
};

struct PreviewDocument
{
    std::optional<std::uint32_t> backgroundColor; // 0xRRGGBB
    std::string backgroundSource;                 // the body's background attribute
    std::vector<PreviewBlock> blocks;
};

// Pages larger than this are read only this far: a preview page is well under a kilobyte.
inline constexpr std::size_t kPreviewPageReadLimit = 256 * 1024;
// Images beyond this many are passed over, so that a garbage page cannot queue endless decoding.
inline constexpr std::size_t kPreviewImageLimit = 64;

PreviewDocument parsePreviewPage(std::string_view html);

// The value of a `#rgb` or `#rrggbb` colour, as 0xRRGGBB.
std::optional<std::uint32_t> parseHexColor(std::string_view text);

} // namespace vistrel
