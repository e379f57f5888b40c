// The preview view's reading of a page on arbitrary bytes: the markup reader, the layout and the
// resolution of every picture reference never crash, never give more images than the limit, and
// a resolved reference is an absolute path without NUL bytes.

#include "common/PictureReference.h"
#include "common/PreviewLayout.h"
#include "common/PreviewMarkup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const vistrel::PreviewDocument document = vistrel::parsePreviewPage(page);
    const auto images = vistrel::pageImages(document);
    if (images.size() > vistrel::kPreviewImageLimit) {
        std::abort();
    }
    std::vector<std::optional<vistrel::PictureSize>> sizes;
    for (const vistrel::PreviewImage* image : images) {
        sizes.push_back(vistrel::PictureSize{static_cast<int>(image->source.size()) + 1, 7});
        const auto file = vistrel::resolvePictureReference("/app/Preview.html", image->source);
        if (file && (!file->is_absolute() || file->string().find('\0') != std::string::npos)) {
            std::abort();
        }
    }
    vistrel::resolvePictureReference("/app/Preview.html", document.backgroundSource);
    if (vistrel::layoutPreview(document, sizes).size() != images.size()) {
        std::abort();
    }
    return 0;
}
