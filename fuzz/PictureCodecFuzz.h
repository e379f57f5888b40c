// The decoder of one picture format that Qt does not read, on arbitrary bytes: opening reads the
// header, and a picture whose header passes decodes to exactly the size the header gave, or to
// nothing. Included by one target per format, each naming its format in kFuzzedFormat.
#include "platform/PictureCodec.h"

#include <cstdint>
#include <cstdlib>

// libheif 1.15 and the AV1 and HEVC decoders under it lose a few bytes on some of their own error
// paths while reading a broken file (seen: libheif's parser giving up on a file of AVIF brands,
// dav1d on a broken AV1 stream): not leaks of the decoders here, whose handles are all owned, and
// not ones the fuzzer can do anything about.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libheif.so\nleak:libdav1d.so\nleak:libde265.so\nleak:libaom.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto codec = vistrel::PictureCodec::open(QByteArray(kFuzzedFormat), bytes);
    if (!codec) {
        return 0;
    }
    const QSize shown = codec->size();
    if (shown.isEmpty()) {
        std::abort();
    }
    // The programs decode up to PictureReader::kMaxPixels; the fuzzer stays within its own memory.
    if (codec->codedPixels() > qint64(4096) * 4096) {
        return 0;
    }
    const auto picture = codec->decode(QSize());
    if (picture && picture->size() != shown) {
        std::abort();
    }
    return 0;
}
