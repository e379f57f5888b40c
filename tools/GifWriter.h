#pragma once

#include <QByteArray>
#include <QImage>

namespace vistrel {

// Qt reads GIF files but cannot write them, so the sample pictures bring their own writer: a GIF89a
// file with one frame, a 256-entry colour table and LZW-compressed pixels.
//
// The picture is reduced to 256 colours with error diffusion when it has more. Returns the file's
// bytes, or nothing for an empty picture or one wider or taller than a GIF can describe (65535).
QByteArray encodeGif(const QImage& image);

} // namespace vistrel
