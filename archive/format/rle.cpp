#include "archive/format/rle.h"

#include <algorithm>
#include <cstring>

namespace odn {

namespace {

// Fills `n` pixels of `bpp` bytes with the pixel already written at `dst`, doubling the copied
// span so long runs cost a handful of memcpy calls.
inline void FillRun(uint8_t* dst, size_t n, size_t bpp) {
    const size_t total = n * bpp;
    size_t done = bpp;
    if (total <= done) return;
    while (done < total) {
        size_t step = std::min(done, total - done);
        std::memcpy(dst + done, dst, step);
        done += step;
    }
}

template <size_t Bpp>
inline void Put(uint8_t* colour, uint8_t* alpha, size_t at, const uint8_t* rec) {
    std::memcpy(colour + at * 3, rec, 3);
    if constexpr (Bpp == 4) std::memset(alpha + at * 3, rec[3], 3);
}

template <size_t Bpp>
RleResult Decode(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels) {
    const uint8_t* p = in.data();
    const uint8_t* const end = p + in.size();
    size_t at = 0;
    constexpr size_t kMaxGroup = 1 + 8 * (Bpp + 2);
    RleResult r;
    while (at < pixels && p < end) {
        if constexpr (Bpp == 3) {
            // Runs of whole literal groups, with the bounds worked out once for all of them.
            size_t groups = std::min(size_t(end - p) / 25, (pixels - at) / 8);
            if (groups && *p == 0) {
                uint8_t* o = colour + at * 3;
                const uint8_t* q = p;
                do {
                    std::memcpy(o, q + 1, 24);
                    q += 25;
                    o += 24;
                } while (--groups && *q == 0);
                at = size_t(o - colour) / 3;
                p = q;
                continue;
            }
        }
        const uint8_t* groupStart = p;
        const unsigned flags = *p++;
        // Whole literal group with room on both sides: the common case of a detailed picture.
        if (flags == 0 && size_t(end - p) >= 8 * Bpp && pixels - at >= 8) {
            if constexpr (Bpp == 3) {
                std::memcpy(colour + at * 3, p, 24);
            } else {
                for (int k = 0; k < 8; ++k) Put<4>(colour, alpha, at + k, p + k * 4);
            }
            p += 8 * Bpp;
            at += 8;
            continue;
        }
        const bool roomy = size_t(end - groupStart) >= kMaxGroup;
        for (int k = 0; k < 8 && at < pixels; ++k) {
            const bool run = (flags >> k) & 1;
            const size_t need = run ? Bpp + 2 : Bpp;
            if (!roomy && size_t(end - p) < need) {
                r.pixels = at;
                r.consumed = size_t(end - in.data());
                return r;
            }
            Put<Bpp>(colour, alpha, at, p);
            if (!run) {
                p += Bpp;
                ++at;
                continue;
            }
            size_t n = (size_t(p[Bpp]) << 8 | p[Bpp + 1]) + 1;
            p += Bpp + 2;
            n = std::min(n, pixels - at);
            FillRun(colour + at * 3, n, 3);
            if constexpr (Bpp == 4) FillRun(alpha + at * 3, n, 3);
            at += n;
        }
    }
    r.pixels = at;
    r.consumed = size_t(p - in.data());
    r.complete = at == pixels;
    return r;
}

template <size_t Bpp>
std::vector<uint8_t> Encode(const uint8_t* px, size_t count) {
    std::vector<uint8_t> out;
    out.reserve(count * Bpp / 2 + 64);
    size_t flagAt = 0;
    int k = 8;
    size_t i = 0;
    while (i < count) {
        if (k == 8) {
            flagAt = out.size();
            out.push_back(0);
            k = 0;
        }
        const uint8_t* cur = px + i * Bpp;
        size_t n = 1;
        const size_t limit = std::min(count - i, kMaxRunPixels);
        while (n < limit && std::memcmp(px + (i + n) * Bpp, cur, Bpp) == 0) ++n;
        out.insert(out.end(), cur, cur + Bpp);
        if (n >= 2) {
            out[flagAt] |= uint8_t(1u << k);
            out.push_back(uint8_t((n - 1) >> 8));
            out.push_back(uint8_t(n - 1));
        }
        i += n;
        ++k;
    }
    return out;
}

}  // namespace

RleResult DecodeRle24(std::span<const uint8_t> in, uint8_t* out, size_t pixels) {
    return Decode<3>(in, out, nullptr, pixels);
}

RleResult DecodeRle32(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels) {
    return Decode<4>(in, colour, alpha, pixels);
}

std::vector<uint8_t> EncodeRle24(const uint8_t* pixels, size_t count) { return Encode<3>(pixels, count); }
std::vector<uint8_t> EncodeRle32(const uint8_t* records, size_t count) { return Encode<4>(records, count); }

namespace {

// Bottom-up rows of blue, green, red (and coverage when `outBytes` is 4) from top-down RGB(A).
std::vector<uint8_t> ToBufferOrder(const uint8_t* src, int inBytes, int outBytes, int w, int h) {
    std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(outBytes));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &src[(size_t(y) * size_t(w) + size_t(x)) * size_t(inBytes)];
            uint8_t* d = &out[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * size_t(outBytes)];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            if (outBytes == 4) d[3] = s[3];
        }
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeBackgroundRgb(const uint8_t* rgbTopDown, int w, int h) {
    const auto bgr = ToBufferOrder(rgbTopDown, 3, 3, w, h);
    return EncodeRle24(bgr.data(), size_t(w) * size_t(h));
}

std::vector<uint8_t> EncodeBackgroundRgba(const uint8_t* rgbaTopDown, int w, int h) {
    const auto bgr = ToBufferOrder(rgbaTopDown, 4, 3, w, h);
    return EncodeRle24(bgr.data(), size_t(w) * size_t(h));
}

std::vector<uint8_t> EncodeSpriteRgba(const uint8_t* rgbaTopDown, int w, int h) {
    const auto records = ToBufferOrder(rgbaTopDown, 4, 4, w, h);
    return EncodeRle32(records.data(), size_t(w) * size_t(h));
}

}  // namespace odn
