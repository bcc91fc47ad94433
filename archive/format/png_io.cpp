/*
 * Moves pictures between PNG files and the game's bottom-up buffers. The file functions use
 * libpng's simplified API and deal only in tightly packed top-down rows, while the converters flip
 * the rows, swap red and blue, and split or join coverage. An export converts first and then
 * writes; an import reads and then converts. No state is shared, and the converters trust the
 * caller for buffer sizes.
 */
#include "archive/format/png_io.h"

#include <png.h>

#include <cstring>

namespace odn {

bool WritePng(const std::string& path, int w, int h, int channels, const uint8_t* topDownRows) {
    if (w <= 0 || h <= 0 || (channels != 3 && channels != 4) || !topDownRows) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The positive row stride tells libpng that the top row comes first; the 0 before the rows
    // means they are already 8-bit samples.
    int ok = png_image_write_to_file(&image, path.c_str(), 0, topDownRows, w * channels, nullptr);
    png_image_free(&image);
    return ok != 0;
}

bool ReadPng(const std::string& path, int& w, int& h, int& channels, std::vector<uint8_t>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        png_image_free(&image);
        return false;
    }
    // Checked on the header's figures before any pixel memory is allocated. At the limit, 16384 *
    // 16384 * 4 is 2^30 bytes, which still fits an int.
    constexpr png_uint_32 kMaxSide = 16384;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return false;
    }
    // libpng takes a 16-bit file without gamma information for linear light and would brighten
    // it on the way to 8 bits; editors and viewers treat it as sRGB like an 8-bit one.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // Must be read before `format` is overwritten: until then it describes the file, afterwards
    // the layout libpng is to deliver.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const int ch = alpha ? 4 : 3;
    std::vector<uint8_t> buf(size_t(image.width) * image.height * ch);
    if (!png_image_finish_read(&image, nullptr, buf.data(), int(image.width) * ch, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The outputs are written only once decoding has succeeded, so a failed read leaves the
    // caller's values alone.
    w = int(image.width);
    h = int(image.height);
    channels = ch;
    pixels = std::move(buf);
    png_image_free(&image);
    return true;
}

// With h = 480, output row 0 comes from input row 479. The buffers must not overlap, or later rows
// would read pixels already replaced.
void BgrBottomUpToRgbTopDown(const uint8_t* bgr, int w, int h, uint8_t* rgb) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bgr + size_t(h - 1 - y) * w * 3;
        uint8_t* d = rgb + size_t(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            d[0] = s[2]; d[1] = s[1]; d[2] = s[0];
            s += 3; d += 3;
        }
    }
}

void RgbTopDownToBgrBottomUp(const uint8_t* rgb, int w, int h, uint8_t* bgr) {
    // The same mirror both ways.
    BgrBottomUpToRgbTopDown(rgb, w, h, bgr);
}

void SpriteToRgbaTopDown(const uint8_t* bgr, const uint8_t* alpha, int w, int h, uint8_t* rgba) {
    for (int y = 0; y < h; ++y) {
        const size_t row = size_t(h - 1 - y) * w * 3;
        const uint8_t* s = bgr + row;
        const uint8_t* a = alpha + row;
        uint8_t* d = rgba + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = a[0];
            s += 3; a += 3; d += 4;
        }
    }
}

void RgbaTopDownToSprite(const uint8_t* rgba, int w, int h, uint8_t* bgr, uint8_t* alpha) {
    for (int y = 0; y < h; ++y) {
        const size_t row = size_t(h - 1 - y) * w * 3;
        uint8_t* d = bgr + row;
        uint8_t* a = alpha + row;
        const uint8_t* s = rgba + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            d[0] = s[2]; d[1] = s[1]; d[2] = s[0];
            // Coverage goes into all three bytes, the form AlphaBuffer uses; SpriteToRgbaTopDown
            // reads back just the first.
            a[0] = a[1] = a[2] = s[3];
            s += 4; a += 3; d += 3;
        }
    }
}

}  // namespace odn
