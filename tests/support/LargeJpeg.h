#pragma once

// JPEG files of any size made for a test, a row at a time: a photograph of 100 megapixels costs the
// test one row of memory and about a second, not the picture's 400 MB.

#include <QByteArray>

#include <cstdio>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

namespace vistrel::testing {

// A JPEG of `width` x `height` of smooth colour bands (quarters of red, green, blue and grey from the
// top, so a picture's parts can be told apart), at a low quality that keeps the file small. With an
// `orientation` from 1 to 8, the file carries that Exif orientation tag.
inline bool writeLargeJpeg(const std::filesystem::path& file, int width, int height, int orientation = 0)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        return false;
    }
    jpeg_compress_struct info = {};
    jpeg_error_mgr errors = {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 40, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (orientation > 0) {
        // Exif: a little-endian TIFF header and one IFD entry, Orientation (0x0112), SHORT, 1 value.
        const unsigned char exif[] = {'E', 'x',  'i',  'f', 0,
                                      0,   'I',  'I',  42,  0,
                                      8,   0,    0,    0,   1,
                                      0,   0x12, 0x01, 3,   0,
                                      1,   0,    0,    0,   static_cast<unsigned char>(orientation),
                                      0,   0,    0,    0,   0,
                                      0,   0};
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        const int quarter = y * 4 / height;
        for (int x = 0; x < width; ++x) {
            const auto shade = static_cast<JSAMPLE>(64 + x * 191 / width);
            JSAMPLE* pixel = &row[static_cast<std::size_t>(x) * 3];
            pixel[0] = quarter == 0 || quarter == 3 ? shade : 0;
            pixel[1] = quarter == 1 || quarter == 3 ? shade : 0;
            pixel[2] = quarter == 2 || quarter == 3 ? shade : 0;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

} // namespace vistrel::testing
