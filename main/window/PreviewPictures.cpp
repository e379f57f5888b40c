#include "PreviewPictures.h"

#include "common/PreviewLayout.h"
#include "platform/PictureFile.h"
#include "platform/PictureReader.h"

#include <cmath>

namespace vistrel {

namespace {

// A picture of the page, opened under the same policy as the wallpaper's picture, so the preview
// shows nothing for a file that applying it would refuse.
class PagePicture
{
public:
    explicit PagePicture(const std::filesystem::path& file) : m_file(file), m_reader(PictureReader::open(file)) {}

    std::optional<PictureSize> size() const
    {
        if (!m_reader) {
            return std::nullopt;
        }
        const QSize shown = m_reader->size();
        return PictureSize{shown.width(), shown.height()};
    }

    // The picture at `target`, decoded smaller when it is shown smaller; when it is shown larger
    // it is decoded at its own size and the painter scales it.
    QImage readAt(QSize target)
    {
        if (!m_reader) {
            return {};
        }
        const QSize shown = m_reader->size();
        QSize scaled;
        if (target.width() < shown.width() && target.height() < shown.height()) {
            const bool turned = (m_reader->transformation() & QImageIOHandler::TransformationRotate90) != 0;
            scaled = turned ? target.transposed() : target;
        }
        return m_reader->read(scaled).value_or(QImage());
    }

    // The part `region` of the picture (as shown) at `target`: for a picture drawn much larger than
    // the view shows, only what the view shows is decoded, never the picture at its drawn size.
    QImage readPart(QRect region, QSize target)
    {
        if (!m_reader) {
            return {};
        }
        m_reader.reset();
        return PictureFile::loadShown(m_file, region, target).value_or(QImage());
    }

    // The part of the picture that a tiling from the top-left corner shows in `view`.
    QImage readTopLeft(QSize view)
    {
        if (!m_reader) {
            return {};
        }
        QRect clip;
        if (m_reader->transformation() == QImageIOHandler::TransformationNone) {
            clip = QRect(QPoint(0, 0), m_reader->storedSize().boundedTo(view));
        }
        return m_reader->readClipped(clip).value_or(QImage());
    }

private:
    std::filesystem::path m_file;
    std::unique_ptr<PictureReader> m_reader;
};

} // namespace

PreviewPictures decodePreviewPictures(const PreviewRequest& request)
{
    PreviewPictures result;
    auto superseded = [&] { return request.latest && request.latest->load() != request.generation; };
    const QRect view(QPoint(0, 0), request.viewSize);

    if (request.background) {
        PagePicture file(*request.background);
        if (file.size()) {
            result.backgroundTile = file.readTopLeft(request.viewSize);
        }
    }

    std::vector<std::unique_ptr<PagePicture>> files;
    std::vector<std::optional<PictureSize>> sizes;
    for (const auto& image : request.images) {
        if (superseded()) {
            return {};
        }
        files.push_back(image ? std::make_unique<PagePicture>(*image) : nullptr);
        sizes.push_back(files.back() ? files.back()->size() : std::nullopt);
    }
    for (const PlacedImage& placed : layoutPreview(request.document, sizes)) {
        const QRect rect(placed.left, placed.top, placed.width(), placed.height());
        if (placed.index >= files.size() || !files[placed.index] || !sizes[placed.index] || rect.isEmpty() ||
            !rect.intersects(view)) {
            continue;
        }
        if (superseded()) {
            return {};
        }
        const QRect shown = rect.intersected(view);
        const PictureSize& whole = *sizes[placed.index];
        // Drawn at more than four times what the view shows of it (a large picture at its own
        // size on the page), the picture is decoded for the shown part alone: at its drawn size
        // it could take hundreds of megabytes.
        if (qint64(rect.width()) * rect.height() > 4 * qint64(shown.width()) * shown.height()) {
            const double across = double(whole.width) / rect.width();
            const double down = double(whole.height) / rect.height();
            const int left = int((shown.left() - rect.left()) * across);
            const int top = int((shown.top() - rect.top()) * down);
            const int right = int(std::ceil((shown.right() + 1 - rect.left()) * across));
            const int bottom = int(std::ceil((shown.bottom() + 1 - rect.top()) * down));
            QImage part = files[placed.index]->readPart(QRect(left, top, right - left, bottom - top), shown.size());
            if (!part.isNull()) {
                result.pictures.push_back({shown, std::move(part)});
            }
            continue;
        }
        QImage image = files[placed.index]->readAt(rect.size());
        if (image.isNull()) {
            continue;
        }
        // Keep only what the view shows of a picture decoded at its drawn size.
        if (image.size() == rect.size() && !view.contains(rect)) {
            image = image.copy(shown.translated(-rect.topLeft()));
            result.pictures.push_back({shown, std::move(image)});
        } else {
            result.pictures.push_back({rect, std::move(image)});
        }
    }
    return result;
}

} // namespace vistrel
