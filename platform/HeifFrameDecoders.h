#pragma once

#include <QtGlobal>

#include <mutex>

namespace vistrel {

// The decoders libheif hands a HEIF file's coded frames to: HEVC through libde265 and AV1 through
// dav1d, the libraries libheif's own decoders use, registered above them. They add one rule: a
// frame holds no more pixels than the bound of the decode it belongs to. The programs check a
// picture's size in its header against their limits, and size what they keep by it, while the
// coded frames of a hostile file may claim far more (a file of a few kilobytes whose header says
// 64 x 64 over an 8192 x 8192 frame): libheif's own decoders would decode the whole frame before it
// is refused, hundreds of megabytes on the way. Here it is refused before its pixels are allocated.
class HeifFrameDecoders
{
public:
    // Registers the decoders with libheif, once in the process.
    static void install();

    // While a Bound lives, frames of more than `pixels` pixels are refused. libheif may decode the
    // tiles of one picture on threads of its own; decodes under bounds of their own take turns.
    class Bound
    {
    public:
        explicit Bound(qint64 pixels);
        ~Bound();
        Bound(const Bound&) = delete;
        Bound& operator=(const Bound&) = delete;

    private:
        std::unique_lock<std::mutex> m_turn;
    };
};

} // namespace vistrel
