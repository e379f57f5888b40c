#include "PreviewPictures.h"

#include "common/PreviewLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace vistrel {

namespace {

// A picture file opened for reading. Only regular files are opened: a device or a pipe named by
// a page would never end or never answer.
class PictureFile
{
public:
    explicit PictureFile(const std::filesystem::path& file)
    {
        const QString name = QFile::decodeName(file.c_str());
        if (!QFileInfo(name).isFile()) {
            return;
        }
        m_reader.setFileName(name);
        m_reader.setAutoTransform(true);
        const QSize stored = m_reader.size();
        if (!stored.isValid() || stored.isEmpty()) {
            return;
        }
        m_turned = (m_reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
        m_size = m_turned ? stored.transposed() : stored;
    }

    std::optional<PictureSize> size() const
    {
        if (!m_size.isValid()) {
            return std::nullopt;
        }
        return PictureSize{m_size.width(), m_size.height()};
    }

    // The picture at `target`, decoded smaller when it is shown smaller; when it is shown larger
    // it is decoded at its own size and the painter scales it.
    QImage readAt(QSize target)
    {
        if (target.width() < m_size.width() && target.height() < m_size.height()) {
            m_reader.setScaledSize(m_turned ? target.transposed() : target);
        }
        return m_reader.read();
    }

    // The part of the picture that a tiling from the top-left corner shows in `view`.
    QImage readTopLeft(QSize view)
    {
        if (!m_turned && m_reader.transformation() == QImageIOHandler::TransformationNone) {
            const QRect clip(QPoint(0, 0), m_size.boundedTo(view));
            if (clip.size() != m_size) {
                m_reader.setClipRect(clip);
            }
        }
        return m_reader.read();
    }

private:
    QImageReader m_reader;
    QSize m_size;
    bool m_turned = false;
};

} // namespace

PreviewPictures decodePreviewPictures(const PreviewRequest& request)
{
    PreviewPictures result;
    auto superseded = [&] { return request.latest && request.latest->load() != request.generation; };
    const QRect view(QPoint(0, 0), request.viewSize);

    if (request.background) {
        PictureFile file(*request.background);
        if (file.size()) {
            result.backgroundTile = file.readTopLeft(request.viewSize);
        }
    }

    std::vector<std::unique_ptr<PictureFile>> files;
    std::vector<std::optional<PictureSize>> sizes;
    for (const auto& image : request.images) {
        if (superseded()) {
            return {};
        }
        files.push_back(image ? std::make_unique<PictureFile>(*image) : nullptr);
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
        QImage image = files[placed.index]->readAt(rect.size());
        if (image.isNull()) {
            continue;
        }
        // Keep only what the view shows of a picture decoded at its drawn size.
        if (image.size() == rect.size() && !view.contains(rect)) {
            const QRect shown = rect.intersected(view);
            image = image.copy(shown.translated(-rect.topLeft()));
            result.pictures.push_back({shown, std::move(image)});
        } else {
            result.pictures.push_back({rect, std::move(image)});
        }
    }
    return result;
}

} // namespace vistrel
