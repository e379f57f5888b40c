#pragma once

#include "common/PreviewMarkup.h"

#include <optional>
#include <vector>

namespace vistrel {

struct PictureSize
{
    int width = 0;
    int height = 0;
};

// Where an image of the page is drawn, in whole pixels of the view. Edges are rounded to the
// nearest pixel on their own, as browsers snap images, so a box may be a pixel narrower or wider
// than its size rounded.
struct PlacedImage
{
    std::size_t index = 0; // the image's place among all images of the page, in page order
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The images of a page in page order, flattened out of their blocks.
std::vector<const PreviewImage*> pageImages(const PreviewDocument& document);

// Lays the page out from the top-left corner, without margins. `naturalSizes` holds the size of
// each picture in page order; a picture whose size is unknown counts as empty unless the page
// gives its size.
std::vector<PlacedImage> layoutPreview(const PreviewDocument& document,
                                       const std::vector<std::optional<PictureSize>>& naturalSizes);

} // namespace vistrel
