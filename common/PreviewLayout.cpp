/*
 * Places the images of a parsed preview page in whole view pixels. Blocks stack downward from the
 * top, and each block's images run left to right with their bottoms on one base line. A table
 * block is a box at least as large as its given size, and its line is shifted inside that box by
 * the table's alignment. Natural sizes are looked up by each image's running index, which follows
 * the same page order that pageImages gives.
 */
#include "common/PreviewLayout.h"

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {

struct Size
{
    double width = 0;
    double height = 0;
};

// The size a browser gives an image: the page's width and height, the missing one of the two
// taken from the picture's proportions, the picture's own size when neither is given, all scaled
// by the image's zoom.
Size imageSize(const PreviewImage& image, const std::optional<PictureSize>& natural)
{
    const double naturalWidth = natural ? natural->width : 0;
    const double naturalHeight = natural ? natural->height : 0;
    Size size;
    if (image.width && image.height) {
        size = {*image.width, *image.height};
    } else if (image.width) {
        // Only the width is given, so the height follows the picture's proportions. Width 100 on a
        // 400×300 picture gives height 75, and a zoom of 0.33 then makes it 33 by 24.75. Without a
        // natural size the missing side is 0.
        size = {*image.width, naturalWidth > 0 ? *image.width * naturalHeight / naturalWidth : 0};
    } else if (image.height) {
        size = {naturalHeight > 0 ? *image.height * naturalWidth / naturalHeight : 0, *image.height};
    } else {
        size = {naturalWidth, naturalHeight};
    }
    return {size.width * image.zoom, size.height * image.zoom};
}

int snap(double coordinate)
{
    constexpr double kFarthest = 1.0e7;
    // The clamp keeps the rounded value within int range, even for the sums of zoomed lengths that
    // can reach far past 1e6.
    return static_cast<int>(std::lround(std::clamp(coordinate, -kFarthest, kFarthest)));
}

} // namespace

std::vector<const PreviewImage*> pageImages(const PreviewDocument& document)
{
    std::vector<const PreviewImage*> images;
    for (const PreviewBlock& block : document.blocks) {
        for (const PreviewImage& image : block.images) {
            images.push_back(&image);
        }
    }
    return images;
}

std::vector<PlacedImage> layoutPreview(const PreviewDocument& document,
                                       const std::vector<std::optional<PictureSize>>& naturalSizes)
{
    std::vector<PlacedImage> placed;
    std::size_t index = 0;
    double top = 0;
    for (const PreviewBlock& block : document.blocks) {
        // The images of a block stand on one line, their bottoms on a common base line.
        std::vector<Size> sizes;
        Size line;
        for (const PreviewImage& image : block.images) {
            // `index` counts the images of earlier blocks, so `at` is this image's place in page
            // order. A list that is too short leaves the size unknown.
            const std::size_t at = index + sizes.size();
            sizes.push_back(imageSize(image, at < naturalSizes.size() ? naturalSizes[at] : std::nullopt));
            line.width += sizes.back().width;
            line.height = std::max(line.height, sizes.back().height);
        }
        Size box = line;
        double left = 0;
        double lineTop = top;
        if (block.isTable) {
            box.width = std::max(block.width.value_or(0), line.width);
            box.height = std::max(block.height.value_or(0), line.height);
            auto offset = [](CellAlign align, double space) {
                // The free space goes before the line: all of it for End, half of it for Center. A
                // 263-wide table with an 87-wide line and Center starts the line at 88.
                return align == CellAlign::Center ? space / 2 : align == CellAlign::End ? space : 0;
            };
            left = offset(block.horizontal, box.width - line.width);
            lineTop = top + offset(block.vertical, box.height - line.height);
        }
        for (const Size& size : sizes) {
            const double imageTop = lineTop + line.height - size.height;
            placed.push_back(
                PlacedImage{index, snap(left), snap(imageTop), snap(left + size.width), snap(imageTop + size.height)});
            left += size.width;
            ++index;
        }
        // A table advances by its box, so an empty table with a given height still takes up that
        // height.
        top += box.height;
    }
    return placed;
}

} // namespace vistrel
