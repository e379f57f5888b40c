#include "PictureFileCheck.h"

#include "platform/PictureCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <filesystem>
#include <fstream>

namespace vistrel {

namespace {

// Whether a picture reader knows the file's first bytes: one of Qt's, or a decoder of the photo
// formats that Qt does not read.
bool readsAsPicture(const std::filesystem::path& file)
{
    constexpr std::streamsize kHeaderBytes = 64 * 1024;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    QByteArray head(kHeaderBytes, Qt::Uninitialized);
    in.read(head.data(), kHeaderBytes);
    head.truncate(qsizetype(in.gcount()));
    if (!PictureCodec::sniff(head).isEmpty()) {
        return true;
    }
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead();
}

} // namespace

ActionResult checkPictureFile(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        return ActionResult::NotFound;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        return ActionResult::NotFound;
    }
    if (!std::filesystem::is_regular_file(status) || !readsAsPicture(path)) {
        return ActionResult::NotAPicture;
    }
    return ActionResult::Done;
}

} // namespace vistrel
