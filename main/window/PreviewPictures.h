#pragma once

#include "common/PreviewMarkup.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vistrel {

// What the preview view needs decoded to draw one page.
struct PreviewRequest
{
    QSize viewSize;
    PreviewDocument document;
    std::optional<std::filesystem::path> background;
    std::vector<std::optional<std::filesystem::path>> images; // in page order
    // The request gives up early once a newer one has been made.
    std::shared_ptr<const std::atomic<int>> latest;
    int generation = 0;
};

struct PreviewPicture
{
    QRect rect;
    QImage image; // drawn into `rect`, scaled when the sizes differ
};

struct PreviewPictures
{
    QImage backgroundTile; // repeated from the top-left corner
    std::vector<PreviewPicture> pictures;
};

// Decodes the pictures of a page at the size they are drawn, so that a large photograph costs
// only what its preview shows. Runs on any thread; a picture that cannot be read is left out.
PreviewPictures decodePreviewPictures(const PreviewRequest& request);

} // namespace vistrel
