/*
 * Registers two libheif decoder plugins, HEVC through libde265 and AV1 through dav1d, that refuse
 * a coded frame of more pixels than a bound before its memory is allocated. A Bound takes the
 * g_turn mutex and sets g_bound for its life. The HEVC plugin reads that bound when libde265 asks
 * for a frame's buffer, and the AV1 plugin copies it into dav1d's settings when libheif creates
 * its decoder. libheif drives each plugin through new, push, decode and free: push gathers the
 * coded data, decode runs the library until one frame comes out, and imageOf copies that frame's
 * planes and colour codes into a heif_image.
 */
#include "HeifFrameDecoders.h"

#include "PictureReader.h"

#include <QThread>

#include <dav1d/dav1d.h>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace vistrel {

namespace {

// Each Bound holds this for its whole life, so only one bounded decode sets g_bound at a time; a
// second Bound waits in its constructor.
std::mutex g_turn;
// The bound of the decode that holds the turn; the programs' own limit between decodes.
std::atomic<qint64> g_bound{PictureReader::kMaxPixels};

// Above libheif's own decoders, which ask for 100 (libde265, aom) and 150 (dav1d).
constexpr int kPriority = 1000;

heif_error ok()
{
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

heif_error failure(const char* message)
{
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

// The product is taken in qint64, so two int sides cannot overflow. Example: under a bound of 64 x
// 64 = 4096, an 8192 x 8192 frame gives 67,108,864 and is refused; a zero or negative side is
// refused too.
bool withinBound(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height <= g_bound.load();
}

// One plane of a decoded frame, as the decoder holds it.
struct Plane
{
    heif_channel channel;
    int width;
    int height;
    int bitDepth;
    const uint8_t* data;
    // Bytes from one row to the next in the decoder's memory; imageOf compares its magnitude with
    // a row's bytes before copying.
    std::ptrdiff_t stride;
};

// Codes in the nclx numbering that libheif's colour profile takes, as read from the stream.
struct Colours
{
    int primaries;
    int transfer;
    int matrix;
    bool fullRange;
};

// A heif_image of the frame's planes, copied, with the colours its stream signals; nothing when
// a plane is missing or cannot be made.
heif_image* imageOf(int width, int height, heif_colorspace space, heif_chroma chroma, const std::vector<Plane>& planes,
                    const Colours& colours)
{
    heif_image* image = nullptr;
    if (heif_image_create(width, height, space, chroma, &image).code != heif_error_Ok || !image) {
        return nullptr;
    }
    for (const Plane& plane : planes) {
        if (!plane.data || plane.width <= 0 || plane.height <= 0 ||
            heif_image_add_plane(image, plane.channel, plane.width, plane.height, plane.bitDepth).code !=
                heif_error_Ok) {
            heif_image_release(image);
            return nullptr;
        }
        int stride = 0;
        uint8_t* to = heif_image_get_plane(image, plane.channel, &stride);
        // Samples over 8 bits take two bytes each: a 10-bit plane 4032 wide gives 8064 bytes a
        // row.
        const auto rowBytes =
            static_cast<std::size_t>(plane.width) * static_cast<std::size_t>((plane.bitDepth + 7) / 8);
        // A stride shorter than one row on either side would make the copy run past a row, so the
        // image is given up.
        if (!to || static_cast<std::size_t>(stride) < rowBytes ||
            static_cast<std::size_t>(std::abs(plane.stride)) < rowBytes) {
            heif_image_release(image);
            return nullptr;
        }
        // Row by row, since the decoder's stride and libheif's stride need not match.
        for (int y = 0; y < plane.height; ++y) {
            std::memcpy(to + static_cast<std::ptrdiff_t>(y) * stride, plane.data + y * plane.stride, rowBytes);
        }
    }
    // Values the stream may not give (an unknown code) keep the profile's defaults.
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (nclx) {
        heif_nclx_color_profile_set_color_primaries(nclx, static_cast<uint16_t>(colours.primaries));
        heif_nclx_color_profile_set_transfer_characteristics(nclx, static_cast<uint16_t>(colours.transfer));
        heif_nclx_color_profile_set_matrix_coefficients(nclx, static_cast<uint16_t>(colours.matrix));
        nclx->full_range_flag = colours.fullRange ? 1 : 0;
        heif_image_set_nclx_color_profile(image, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    return image;
}

// ---- HEVC, through libde265

struct HevcDecoder
{
    de265_decoder_context* context = nullptr;
    // Set by hevcBuffer when a frame is over the bound; hevcDecode stops on it and reports a
    // security limit rather than a plain failure.
    bool refused = false;
};

// libde265 asks for a frame's memory when it has read the frame's sequence parameters: a frame
// beyond the bound gets none, and its decoding fails there.
int hevcBuffer(de265_decoder_context* context, de265_image_spec* spec, de265_image* image, void* user)
{
    auto* decoder = static_cast<HevcDecoder*>(user);
    if (!withinBound(spec->width, spec->height)) {
        decoder->refused = true;
        return 0;
    }
    // Within the bound, libde265's default allocator does the work.
    return de265_get_default_image_allocation_functions()->get_buffer(context, spec, image, nullptr);
}

void hevcRelease(de265_decoder_context* context, de265_image* image, void* /*user*/)
{
    de265_get_default_image_allocation_functions()->release_buffer(context, image, nullptr);
}

// Handed to libde265 together with the decoder as `user`, so hevcBuffer can mark the decoder whose
// frame it refused.
de265_image_allocation g_hevcAllocation{hevcBuffer, hevcRelease};

const char* hevcName()
{
    return "libde265 HEVC decoder, frames bounded by the picture's header";
}

int hevcSupports(heif_compression_format format)
{
    // Zero for any other format, so libheif does not choose this plugin for it.
    return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error hevcNew(void** out)
{
    auto* decoder = new HevcDecoder;
    decoder->context = de265_new_decoder();
    if (!decoder->context) {
        delete decoder;
        return failure("libde265 could not start");
    }
    // Set before any NAL unit is pushed, so even the first frame's buffer goes through hevcBuffer.
    de265_set_image_allocation_functions(decoder->context, &g_hevcAllocation, decoder);
    // x265 codes in rows a thread each can take (wavefronts); libde265's threads decode them.
    de265_start_worker_threads(decoder->context, std::clamp(QThread::idealThreadCount(), 1, 4));
    *out = decoder;
    return ok();
}

void hevcFree(void* raw)
{
    auto* decoder = static_cast<HevcDecoder*>(raw);
    if (decoder) {
        de265_free_decoder(decoder->context);
        delete decoder;
    }
}

// libheif gives the parameter sets and the frame as NAL units, each after its size in 4 bytes.
heif_error hevcPush(void* raw, const void* data, size_t size)
{
    auto* decoder = static_cast<HevcDecoder*>(raw);
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t at = 0;
    while (at + 4 <= size) {
        // Big-endian: the bytes 00 00 01 2C give a length of 300, and `at` then moves 4 + 300
        // bytes on.
        const std::size_t length = (std::size_t(bytes[at]) << 24) | (std::size_t(bytes[at + 1]) << 16) |
                                   (std::size_t(bytes[at + 2]) << 8) | std::size_t(bytes[at + 3]);
        at += 4;
        // The length is checked against the bytes left and against int, which de265_push_NAL
        // takes, before anything is pushed.
        if (length > size - at || length > std::size_t(std::numeric_limits<int>::max())) {
            return failure("a NAL unit is longer than the data");
        }
        if (!de265_isOK(de265_push_NAL(decoder->context, bytes + at, static_cast<int>(length), 0, nullptr))) {
            return failure("libde265 refused a NAL unit");
        }
        at += length;
    }
    // One to three bytes left over cannot hold a size, so the data is taken as broken.
    return at == size ? ok() : failure("the data ends inside a NAL unit's size");
}

heif_error hevcDecode(void* raw, heif_image** out)
{
    auto* decoder = static_cast<HevcDecoder*>(raw);
    // Marks the end of the data, so libde265 decodes the last frame instead of waiting for more.
    de265_flush_data(decoder->context);
    const de265_image* frame = nullptr;
    // Bounded: a broken stream may keep libde265 asking for data it will never get.
    for (int more = 1, round = 0; more && !frame && !decoder->refused && round < 100000; ++round) {
        // The loop ends when a picture comes out, when libde265 has no more to do, when a buffer
        // was refused, or on an error.
        const de265_error error = de265_decode(decoder->context, &more);
        frame = de265_get_next_picture(decoder->context);
        if (!de265_isOK(error)) {
            break;
        }
    }
    // Checked before `frame`, since a refused buffer also leaves no frame, and it must be reported
    // as the limit it is.
    if (decoder->refused) {
        return {heif_error_Memory_allocation_error, heif_suberror_Security_limit_exceeded,
                "the frame is larger than the picture's header says"};
    }
    if (!frame) {
        return failure("libde265 decoded no frame");
    }
    const de265_chroma chroma = de265_get_chroma_format(frame);
    const int planeCount = chroma == de265_chroma_mono ? 1 : 3;
    constexpr heif_channel kChannels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    std::vector<Plane> planes;
    for (int c = 0; c < planeCount; ++c) {
        int stride = 0;
        const uint8_t* data = de265_get_image_plane(frame, c, &stride);
        planes.push_back({kChannels[c], de265_get_image_width(frame, c), de265_get_image_height(frame, c),
                          de265_get_bits_per_pixel(frame, c), data, stride});
    }
    // 4:2:0 YCbCr unless the switch below finds another layout.
    heif_colorspace space = heif_colorspace_YCbCr;
    heif_chroma layout = heif_chroma_420;
    switch (chroma) {
    case de265_chroma_mono:
        space = heif_colorspace_monochrome;
        layout = heif_chroma_monochrome;
        break;
    case de265_chroma_420:
        break;
    case de265_chroma_422:
        layout = heif_chroma_422;
        break;
    case de265_chroma_444:
        layout = heif_chroma_444;
        break;
    }
    const Colours colours{de265_get_image_colour_primaries(frame), de265_get_image_transfer_characteristics(frame),
                          de265_get_image_matrix_coefficients(frame), de265_get_image_full_range_flag(frame) != 0};
    *out = imageOf(de265_get_image_width(frame, 0), de265_get_image_height(frame, 0), space, layout, planes, colours);
    return *out ? ok() : failure("the decoded frame could not be kept");
}

// Strict decoding is not offered to libde265, so the setting is taken and dropped.
void ignoreStrictness(void* /*decoder*/, int /*strict*/) {}

// Interface version 3; the two null entries leave out plugin-wide set-up and tear-down.
const heif_decoder_plugin g_hevcPlugin{3,        hevcName, nullptr,    nullptr,          hevcSupports,      hevcNew,
                                       hevcFree, hevcPush, hevcDecode, ignoreStrictness, "vistrel-libde265"};

// ---- AV1, through dav1d

struct Av1Decoder
{
    Dav1dContext* context = nullptr;
    // Every pushed byte is kept here, since dav1d is handed the whole item as one buffer at
    // decode.
    std::vector<uint8_t> stream;
};

const char* av1Name()
{
    return "dav1d AV1 decoder, frames bounded by the picture's header";
}

int av1Supports(heif_compression_format format)
{
    return format == heif_compression_AV1 ? kPriority : 0;
}

heif_error av1New(void** out)
{
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    // dav1d checks the bound when it reads a frame's header, before it allocates the frame.
    settings.frame_size_limit =
        static_cast<unsigned>(std::clamp<qint64>(g_bound.load(), 1, qint64(std::numeric_limits<unsigned>::max())));
    // Only the highest spatial layer of a layered stream is put out.
    settings.all_layers = 0;
    // One still picture: no frames in flight beyond it.
    settings.max_frame_delay = 1;
    // A broken or refused frame is a picture refused, not lines on standard error.
    settings.logger.callback = nullptr;
    auto* decoder = new Av1Decoder;
    if (dav1d_open(&decoder->context, &settings) != 0) {
        delete decoder;
        return failure("dav1d could not start");
    }
    *out = decoder;
    return ok();
}

void av1Free(void* raw)
{
    auto* decoder = static_cast<Av1Decoder*>(raw);
    if (decoder) {
        // dav1d_close takes the context's address and clears it.
        dav1d_close(&decoder->context);
        delete decoder;
    }
}

heif_error av1Push(void* raw, const void* data, size_t size)
{
    auto* decoder = static_cast<Av1Decoder*>(raw);
    const auto* bytes = static_cast<const uint8_t*>(data);
    decoder->stream.insert(decoder->stream.end(), bytes, bytes + size);
    return ok();
}

heif_error av1Decode(void* raw, heif_image** out)
{
    auto* decoder = static_cast<Av1Decoder*>(raw);
    if (decoder->stream.empty()) {
        return failure("the item holds no AV1 data");
    }
    Dav1dData data{};
    // A buffer that dav1d owns and counts references to; it takes the bytes as they are sent.
    uint8_t* to = dav1d_data_create(&data, decoder->stream.size());
    if (!to) {
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no memory for the stream"};
    }
    std::memcpy(to, decoder->stream.data(), decoder->stream.size());
    Dav1dPicture frame{};
    bool decoded = false;
    // The stream is sent until dav1d has taken it all, the picture taken when it comes; once all
    // is sent, dav1d is asked once more before the stream is taken to hold no picture.
    bool askedAfterAll = false;
    for (int round = 0; round < 10000; ++round) {
        if (data.sz > 0) {
            const int sent = dav1d_send_data(decoder->context, &data);
            // EAGAIN means dav1d must first give a picture back; `data` keeps the unsent rest for
            // the next round.
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) {
                break;
            }
        }
        const int got = dav1d_get_picture(decoder->context, &frame);
        if (got == 0) {
            decoded = true;
            break;
        }
        // Traced: round one sends everything (data.sz 0) and gets EAGAIN, so askedAfterAll becomes
        // true; round two asks again and, on EAGAIN, stops with no picture.
        if (got != DAV1D_ERR(EAGAIN) || (data.sz == 0 && askedAfterAll)) {
            break;
        }
        askedAfterAll = data.sz == 0;
    }
    // Fully sent data has already passed to dav1d; only an unsent rest is still this function's to
    // release.
    if (data.sz > 0) {
        dav1d_data_unref(&data);
    }
    if (!decoded) {
        return failure("dav1d decoded no frame, or one larger than the picture's header says");
    }
    heif_colorspace space = heif_colorspace_YCbCr;
    heif_chroma layout = heif_chroma_420;
    const int width = frame.p.w;
    const int height = frame.p.h;
    // Half the luma size rounded up for 4:2:0: 4033 wide gives 2017.
    int chromaWidth = (width + 1) / 2;
    int chromaHeight = (height + 1) / 2;
    switch (frame.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400:
        space = heif_colorspace_monochrome;
        layout = heif_chroma_monochrome;
        break;
    case DAV1D_PIXEL_LAYOUT_I420:
        break;
    case DAV1D_PIXEL_LAYOUT_I422:
        layout = heif_chroma_422;
        // 4:2:2 halves only the width.
        chromaHeight = height;
        break;
    case DAV1D_PIXEL_LAYOUT_I444:
        layout = heif_chroma_444;
        chromaWidth = width;
        chromaHeight = height;
        break;
    }
    std::vector<Plane> planes{
        {heif_channel_Y, width, height, frame.p.bpc, static_cast<const uint8_t*>(frame.data[0]), frame.stride[0]}};
    if (layout != heif_chroma_monochrome) {
        planes.push_back({heif_channel_Cb, chromaWidth, chromaHeight, frame.p.bpc,
                          static_cast<const uint8_t*>(frame.data[1]), frame.stride[1]});
        // dav1d gives one stride for both chroma planes, so Cr uses stride[1] as Cb does.
        planes.push_back({heif_channel_Cr, chromaWidth, chromaHeight, frame.p.bpc,
                          static_cast<const uint8_t*>(frame.data[2]), frame.stride[1]});
    }
    const Dav1dSequenceHeader* sequence = frame.seq_hdr;
    // Without a sequence header each code is 2, unspecified in this numbering, and the range is
    // limited.
    const Colours colours{sequence ? int(sequence->pri) : 2, sequence ? int(sequence->trc) : 2,
                          sequence ? int(sequence->mtrx) : 2, sequence && sequence->color_range != 0};
    *out = imageOf(width, height, space, layout, planes, colours);
    // imageOf has copied the planes by now, so the picture can go back to dav1d whether or not it
    // succeeded.
    dav1d_picture_unref(&frame);
    return *out ? ok() : failure("the decoded frame could not be kept");
}

const heif_decoder_plugin g_av1Plugin{3,       av1Name, nullptr,   nullptr,          av1Supports,    av1New,
                                      av1Free, av1Push, av1Decode, ignoreStrictness, "vistrel-dav1d"};

} // namespace

void HeifFrameDecoders::install()
{
    static std::once_flag once;
    // call_once makes concurrent first calls register the plugins only once.
    std::call_once(once, [] {
        // libde265's tables, set up once for the process and kept.
        de265_init();
        heif_register_decoder_plugin(&g_hevcPlugin);
        heif_register_decoder_plugin(&g_av1Plugin);
    });
}

// The lock is taken in the initializer, before the store, so a decode running under another Bound
// never has its bound changed.
HeifFrameDecoders::Bound::Bound(qint64 pixels) : m_turn(g_turn)
{
    g_bound.store(pixels);
}

HeifFrameDecoders::Bound::~Bound()
{
    // m_turn is destroyed after this body, so the program's limit is put back while the turn is
    // still held.
    g_bound.store(PictureReader::kMaxPixels);
}

} // namespace vistrel
