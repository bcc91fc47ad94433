#include "archive/format/rle.h"

#include <algorithm>
#include <cstring>

namespace odn {

namespace {

// Streams of a detailed picture are mostly short runs and short stretches of literals, so the
// cost is in the per-record bookkeeping: no library call per record, and wherever the target
// and the stream leave room the copies are fixed-size and overlap what the next record rewrites.

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// 24 bytes of a repeated 3-byte pixel; every word starts at a multiple of 3 bytes plus 0, 8, 16.
struct Pattern {
    uint64_t w0, w1, w2;
    explicit Pattern(uint32_t bgr) {
        const uint64_t p = bgr & 0xffffffu;
        w0 = p | p << 24 | p << 48;
        w1 = w0 << 8 | (p >> 16);
        w2 = w1 << 8 | ((p >> 8) & 0xff);
    }
    void Store24(uint8_t* d) const {
        Store64(d, w0);
        Store64(d + 8, w1);
        Store64(d + 16, w2);
    }
    // Exactly `bytes` (a multiple of 3) at d.
    void Fill(uint8_t* d, size_t bytes) const {
        if (bytes >= 24) {
            size_t off = 0;
            for (; off + 24 < bytes; off += 24) Store24(d + off);
            Store24(d + bytes - 24);  // a multiple of 3 back, so the phase is the same
            return;
        }
        // 3..21 bytes: words from both ends, each at its own phase.
        const uint64_t w[3] = {w0, w2, w1};  // phase of offset o is o % 3
        if (bytes >= 8) {
            Store64(d, w0);
            if (bytes > 16) Store64(d + 8, w1);
            Store64(d + bytes - 8, w[(bytes - 8) % 3]);
        } else if (bytes >= 4) {
            Store32(d, uint32_t(w0));
            Store32(d + bytes - 4, uint32_t(w[(bytes - 4) % 3]));
        } else if (bytes == 3) {
            std::memcpy(d, &w0, 3);
        }
    }
};

inline size_t RunCount(const uint8_t* p) { return (size_t(p[0]) << 8 | p[1]) + 1; }

// One record at a time with every bound checked: the ends of the stream and of the target.
template <size_t Bpp>
RleResult DecodeCareful(std::span<const uint8_t> in, const uint8_t* p, uint8_t* colour, uint8_t* alpha,
                        size_t at, size_t pixels) {
    const uint8_t* const end = in.data() + in.size();
    RleResult r;
    while (at < pixels && p < end) {
        const unsigned flags = *p++;
        for (int k = 0; k < 8 && at < pixels; ++k) {
            const bool run = (flags >> k) & 1;
            if (size_t(end - p) < (run ? Bpp + 2 : Bpp)) {
                r.pixels = at;
                r.consumed = in.size();
                return r;
            }
            const size_t n = run ? std::min(RunCount(p + Bpp), pixels - at) : 1;
            Pattern(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16).Fill(colour + at * 3, n * 3);
            if constexpr (Bpp == 4) Pattern(p[3] * 0x010101u).Fill(alpha + at * 3, n * 3);
            p += run ? Bpp + 2 : Bpp;
            at += n;
        }
    }
    r.pixels = at;
    r.consumed = size_t(p - in.data());
    r.complete = at == pixels;
    return r;
}

// Groups whose records all lie in the stream, followed by one more whole group, and whose
// pixels leave a margin in the target: every store may run up to 24 bytes past its record, as
// the next record (or the next group, which is there) writes those bytes again.
constexpr size_t kMaxGroup24 = 1 + 8 * 5;
constexpr size_t kMaxGroup32 = 1 + 8 * 6;
constexpr size_t kGroupPixelMargin = 8 * 8 + 16;

RleResult Decode24(std::span<const uint8_t> in, uint8_t* out, size_t pixels) {
    const uint8_t* p = in.data();
    const uint8_t* const end = p + in.size();
    size_t at = 0;
    while (size_t(end - p) >= 2 * kMaxGroup24 && pixels - at >= kGroupPixelMargin) {
        unsigned flags = *p++;
        uint8_t* o = out + at * 3;
        if (flags == 0) {
            std::memcpy(o, p, 24);
            p += 24;
            at += 8;
            continue;
        }
        // Literal stretches between the runs go in one copy each.
        unsigned k = 0;
        bool bail = false;
        while (k < 8) {
            const unsigned lits = flags ? unsigned(__builtin_ctz(flags)) : 8 - k;
            std::memcpy(o, p, 24);
            o += lits * 3;
            p += lits * 3;
            k += lits;
            if (k >= 8) break;
            const size_t n = RunCount(p + 3);
            const Pattern pat(Load32(p));
            p += 5;
            ++k;
            flags >>= lits + 1;
            if (n < 8) {
                pat.Store24(o);
                o += n * 3;
                continue;
            }
            const size_t here = size_t(o - out) / 3;
            const size_t m = std::min(n, pixels - here);
            pat.Fill(o, m * 3);
            o += m * 3;
            if (pixels - (here + m) < kGroupPixelMargin) {
                bail = true;
                break;
            }
        }
        at = size_t(o - out) / 3;
        if (bail && k < 8) {
            // Too close to the end of the target for wide stores: the rest of the group, then
            // the rest of the stream, one checked record at a time.
            for (; k < 8 && at < pixels; ++k) {
                const bool run = flags & 1;
                flags >>= 1;
                const size_t n = run ? std::min(RunCount(p + 3), pixels - at) : 1;
                Pattern(Load32(p)).Fill(out + at * 3, n * 3);
                p += run ? 5 : 3;
                at += n;
            }
            break;
        }
    }
    return DecodeCareful<3>(in, p, out, nullptr, at, pixels);
}

RleResult Decode32(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels) {
    const uint8_t* p = in.data();
    const uint8_t* const end = p + in.size();
    size_t at = 0;
    while (size_t(end - p) >= 2 * kMaxGroup32 && pixels - at >= kGroupPixelMargin) {
        unsigned flags = *p++;
        bool bail = false;
        unsigned k = 0;
        for (; k < 8; ++k) {
            const uint32_t rec = Load32(p);
            uint8_t* c = colour + at * 3;
            uint8_t* a = alpha + at * 3;
            if (!(flags & 1)) {
                Store32(c, rec);
                Store32(a, (rec >> 24) * 0x01010101u);
                p += 4;
                ++at;
                flags >>= 1;
                continue;
            }
            flags >>= 1;
            const size_t n = std::min(RunCount(p + 4), pixels - at);
            p += 6;
            const Pattern pc(rec), pa((rec >> 24) * 0x010101u);
            if (n < 8) {
                pc.Store24(c);
                pa.Store24(a);
            } else {
                pc.Fill(c, n * 3);
                pa.Fill(a, n * 3);
            }
            at += n;
            if (pixels - at < kGroupPixelMargin) {
                bail = true;
                ++k;
                break;
            }
        }
        if (bail && k < 8) {
            for (; k < 8 && at < pixels; ++k) {
                const bool run = flags & 1;
                flags >>= 1;
                const size_t n = run ? std::min(RunCount(p + 4), pixels - at) : 1;
                const uint32_t rec = Load32(p);
                Pattern(rec).Fill(colour + at * 3, n * 3);
                Pattern((rec >> 24) * 0x010101u).Fill(alpha + at * 3, n * 3);
                p += run ? 6 : 4;
                at += n;
            }
            break;
        }
    }
    return DecodeCareful<4>(in, p, colour, alpha, at, pixels);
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

RleResult DecodeRle24(std::span<const uint8_t> in, uint8_t* out, size_t pixels) { return Decode24(in, out, pixels); }

RleResult DecodeRle32(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels) {
    return Decode32(in, colour, alpha, pixels);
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
