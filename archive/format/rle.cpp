#include "archive/format/rle.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace odn {

namespace {

// Streams of a detailed picture are mostly short runs and short stretches of literals, so the
// cost is in the per-record bookkeeping: no library call per record, and wherever the target
// and the stream leave room the copies are fixed-size and overlap what the next record rewrites.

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

// A group with runs in it, whole in the stream, with the margin left in the target. Returns
// false when a long run came near the target's end: the group is then finished one checked record
// at a time, and wide stores must stop.
[[gnu::always_inline]] inline bool RunGroup24(unsigned flags, const uint8_t*& p, uint8_t* out, size_t& at,
                                              size_t pixels) {
    uint8_t* o = out + at * 3;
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
    if (!bail) return true;
    for (; k < 8 && at < pixels; ++k) {
        const bool run = flags & 1;
        flags >>= 1;
        const size_t n = run ? std::min(RunCount(p + 3), pixels - at) : 1;
        Pattern(Load32(p)).Fill(out + at * 3, n * 3);
        p += run ? 5 : 3;
        at += n;
    }
    return false;
}

RleResult Decode24Scalar(std::span<const uint8_t> in, uint8_t* out, size_t pixels) {
    const uint8_t* p = in.data();
    const uint8_t* const end = p + in.size();
    size_t at = 0;
    while (size_t(end - p) >= 2 * kMaxGroup24 && pixels - at >= kGroupPixelMargin) {
        const unsigned flags = *p++;
        if (flags == 0) {
            std::memcpy(out + at * 3, p, 24);
            p += 24;
            at += 8;
            continue;
        }
        if (!RunGroup24(flags, p, out, at, pixels)) break;
    }
    return DecodeCareful<3>(in, p, out, nullptr, at, pixels);
}


// A group of 32-bit records with runs in it, as RunGroup24.
[[gnu::always_inline]] inline bool RunGroup32(unsigned flags, const uint8_t*& p, uint8_t* colour, uint8_t* alpha,
                                              size_t& at, size_t pixels) {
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
            ++k;
            for (; k < 8 && at < pixels; ++k) {
                const bool run = flags & 1;
                flags >>= 1;
                const size_t m = run ? std::min(RunCount(p + 4), pixels - at) : 1;
                const uint32_t r = Load32(p);
                Pattern(r).Fill(colour + at * 3, m * 3);
                Pattern((r >> 24) * 0x010101u).Fill(alpha + at * 3, m * 3);
                p += run ? 6 : 4;
                at += m;
            }
            return false;
        }
    }
    return true;
}

RleResult Decode32Scalar(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels) {
    const uint8_t* p = in.data();
    const uint8_t* const end = p + in.size();
    size_t at = 0;
    while (size_t(end - p) >= 2 * kMaxGroup32 && pixels - at >= kGroupPixelMargin) {
        const unsigned flags = *p++;
        // The detailed parts of a sprite are mostly whole groups of literals: one branch
        // for the group instead of one for each record.
        if (flags == 0) {
            uint8_t* c = colour + at * 3;
            uint8_t* a = alpha + at * 3;
            for (int k = 0; k < 8; ++k) {
                const uint32_t rec = Load32(p + 4 * k);
                Store32(c + 3 * k, rec);
                Store32(a + 3 * k, (rec >> 24) * 0x01010101u);
            }
            p += 32;
            at += 8;
            continue;
        }
        if (!RunGroup32(flags, p, colour, alpha, at, pixels)) break;
    }
    return DecodeCareful<4>(in, p, colour, alpha, at, pixels);
}

#if defined(__x86_64__)
// GCC's intrinsic headers pass undefined vectors as the unused operands of the masked forms, which
// its own flow analysis then reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
// Painted pictures are mostly groups of literals with a few runs of two or three: there the
// scalar form mispredicts a branch at nearly every record. With byte permutes across a whole
// register a group of up to 21 pixels, its runs at most 16 long, is one load, a handful of
// shuffles and one store.
struct alignas(64) GroupShape {
    uint8_t countIndex[16];  // per record, the low byte of its repeat count; then the high bytes
    uint8_t recordAt[8];     // where each record starts in the group's payload
    uint16_t countMask;      // the literals' counts read as 0
};

std::array<GroupShape, 256> MakeGroupShapes(unsigned bpp) {
    std::array<GroupShape, 256> t{};
    for (unsigned f = 0; f < 256; ++f) {
        unsigned off = 0;
        for (unsigned k = 0; k < 8; ++k) {
            t[f].recordAt[k] = uint8_t(off);
            if ((f >> k) & 1) {
                t[f].countIndex[k] = uint8_t(off + bpp + 1);
                t[f].countIndex[k + 8] = uint8_t(off + bpp);
                t[f].countMask = uint16_t(t[f].countMask | 0x101u << k);
                off += bpp + 2;
            } else {
                off += bpp;
            }
        }
    }
    return t;
}

const std::array<GroupShape, 256> kGroupShapes24 = MakeGroupShapes(3);
const std::array<GroupShape, 256> kGroupShapes32 = MakeGroupShapes(4);

#define ADV_VBMI [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512bitalg,bmi2,popcnt")]]

struct ByteLanes {
    __m512i pixelOf, phase;  // output byte j: pixel j / 3, colour byte j % 3
    __m256i colourOf32, coverageOf32;  // eight 32-bit literals: their colour, their coverage thrice
    __m512i pixelOfLane[3];  // lane 8j + k: pixel 8b + j, to compare with the end of record k
    ADV_VBMI ByteLanes() {
        alignas(64) uint8_t q[64], c[64], c32[32], a32[32], pj[3][64];
        for (int j = 0; j < 64; ++j) {
            q[j] = uint8_t(j / 3);
            c[j] = uint8_t(j % 3);
        }
        for (int j = 0; j < 32; ++j) {
            c32[j] = uint8_t(j / 3 * 4 + j % 3);
            a32[j] = uint8_t(j / 3 * 4 + 3);
        }
        for (int j = 0; j < 64; ++j)
            for (int b = 0; b < 3; ++b) pj[b][j] = uint8_t(8 * b + j / 8);
        for (int b = 0; b < 3; ++b) pixelOfLane[b] = _mm512_load_si512(pj[b]);
        pixelOf = _mm512_load_si512(q);
        phase = _mm512_load_si512(c);
        colourOf32 = _mm256_load_si256(reinterpret_cast<const __m256i*>(c32));
        coverageOf32 = _mm256_load_si256(reinterpret_cast<const __m256i*>(a32));
    }
};

// Where each output byte of a group takes its byte from, relative to the group's payload (the
// colour byte of its record), and the group's pixels; 0 pixels when they are more than 21, which
// leaves the group to the scalar form.
struct ShortGroup {
    __m512i from;
    size_t pixels;
};

ADV_VBMI [[gnu::always_inline]] inline ShortGroup PlanShortGroup(const ByteLanes& l, const GroupShape& g,
                                                                 __m512i payload) {
    const __m128i counts = _mm512_castsi512_si128(_mm512_maskz_permutexvar_epi8(
        __mmask64(g.countMask), _mm512_zextsi128_si512(_mm_load_si128(reinterpret_cast<const __m128i*>(g.countIndex))),
        payload));
    // With every count below 16, one byte per record holds where it ends, and the last is the total.
    const uint64_t low = uint64_t(_mm_cvtsi128_si64(counts));
    if ((uint64_t(_mm_extract_epi64(counts, 1)) | (low & 0xf0f0f0f0f0f0f0f0u)) != 0) return {payload, 0};
    const uint64_t ends = low * 0x0101010101010101u + 0x0807060504030201u;
    const uint32_t total = uint32_t(ends >> 56);
    if (total > 21) return {payload, 0};
    // Record of each pixel: how many records end at or before it, as the bit count of one byte
    // of a comparison of eight pixels against the eight ends.
    const __m512i end8 = _mm512_set1_epi64(int64_t(ends));
    const uint64_t m0 = _mm512_cmpge_epu8_mask(l.pixelOfLane[0], end8);
    const uint64_t m1 = _mm512_cmpge_epu8_mask(l.pixelOfLane[1], end8);
    const uint64_t m2 = _mm512_cmpge_epu8_mask(l.pixelOfLane[2], end8);
    const __m256i bits = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_insert_epi64(_mm_cvtsi64_si128(int64_t(m0)), int64_t(m1), 1)),
                                                 _mm_cvtsi64_si128(int64_t(m2)), 1);
    const __m256i record = _mm256_popcnt_epi8(bits);
    const __m256i startOfPixel = _mm256_permutexvar_epi8(
        record, _mm256_zextsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g.recordAt))));
    return {_mm512_permutexvar_epi8(l.pixelOf, _mm512_zextsi256_si512(startOfPixel)), total};
}

ADV_VBMI [[gnu::always_inline]] inline __mmask64 FirstBytes(size_t n) { return _bzhi_u64(~0ull, unsigned(n)); }

// The pixels of 24-bit group `flags` decoded at o, or 0 as PlanShortGroup. `p` is the payload,
// with 64 bytes readable.
ADV_VBMI [[gnu::always_inline]] inline size_t ShortGroup24(const ByteLanes& l, unsigned flags, const uint8_t* p,
                                                          uint8_t* o) {
    const __m512i payload = _mm512_loadu_si512(p);
    const ShortGroup g = PlanShortGroup(l, kGroupShapes24[flags], payload);
    if (g.pixels == 0) return 0;
    const __m512i from = _mm512_add_epi8(g.from, l.phase);
    _mm512_mask_storeu_epi8(o, FirstBytes(3 * g.pixels), _mm512_permutexvar_epi8(from, payload));
    return g.pixels;
}

ADV_VBMI [[gnu::always_inline]] inline size_t ShortGroup32(const ByteLanes& l, unsigned flags, const uint8_t* p,
                                                          uint8_t* c, uint8_t* a) {
    const __m512i payload = _mm512_loadu_si512(p);
    const ShortGroup g = PlanShortGroup(l, kGroupShapes32[flags], payload);
    if (g.pixels == 0) return 0;
    const __mmask64 bytes = FirstBytes(3 * g.pixels);
    _mm512_mask_storeu_epi8(c, bytes, _mm512_permutexvar_epi8(_mm512_add_epi8(g.from, l.phase), payload));
    _mm512_mask_storeu_epi8(a, bytes, _mm512_permutexvar_epi8(_mm512_add_epi8(g.from, _mm512_set1_epi8(3)), payload));
    return g.pixels;
}

ADV_VBMI RleResult Decode24Vbmi(std::span<const uint8_t> in, uint8_t* out, size_t pixels) {
    static const ByteLanes lanes;
    const uint8_t* p = in.data();
    const uint8_t* const end = p + in.size();
    size_t at = 0;
    while (size_t(end - p) >= 2 * kMaxGroup24 && pixels - at >= kGroupPixelMargin) {
        const unsigned flags = *p++;
        if (flags == 0) {
            std::memcpy(out + at * 3, p, 24);
            p += 24;
            at += 8;
            continue;
        }
        if (const size_t n = ShortGroup24(lanes, flags, p, out + at * 3)) {
            p += 24 + 2 * unsigned(__builtin_popcount(flags));
            at += n;
            continue;
        }
        if (!RunGroup24(flags, p, out, at, pixels)) break;
    }
    // Legacy-encoded vector code after this (ours and the libraries') would pay for dirty upper halves.
    _mm256_zeroupper();
    return DecodeCareful<3>(in, p, out, nullptr, at, pixels);
}

ADV_VBMI RleResult Decode32Vbmi(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels) {
    static const ByteLanes lanes;
    const uint8_t* p = in.data();
    const uint8_t* const end = p + in.size();
    size_t at = 0;
    while (size_t(end - p) >= 2 * kMaxGroup32 && pixels - at >= kGroupPixelMargin) {
        const unsigned flags = *p++;
        if (flags == 0) {
            const __m256i payload = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            _mm256_mask_storeu_epi8(colour + at * 3, 0xffffff, _mm256_permutexvar_epi8(lanes.colourOf32, payload));
            _mm256_mask_storeu_epi8(alpha + at * 3, 0xffffff, _mm256_permutexvar_epi8(lanes.coverageOf32, payload));
            p += 32;
            at += 8;
            continue;
        }
        if (const size_t n = ShortGroup32(lanes, flags, p, colour + at * 3, alpha + at * 3)) {
            p += 32 + 2 * unsigned(__builtin_popcount(flags));
            at += n;
            continue;
        }
        if (!RunGroup32(flags, p, colour, alpha, at, pixels)) break;
    }
    _mm256_zeroupper();
    return DecodeCareful<4>(in, p, colour, alpha, at, pixels);
}

bool HaveVbmi() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bitalg") &&
           __builtin_cpu_supports("bmi2");
}

const bool kHaveVbmi = HaveVbmi();
const auto kDecode24 = kHaveVbmi ? Decode24Vbmi : Decode24Scalar;
const auto kDecode32 = kHaveVbmi ? Decode32Vbmi : Decode32Scalar;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#else
const auto kDecode24 = Decode24Scalar;
const auto kDecode32 = Decode32Scalar;
#endif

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

RleResult DecodeRle24(std::span<const uint8_t> in, uint8_t* out, size_t pixels) { return kDecode24(in, out, pixels); }

RleResult DecodeRle24Scalar(std::span<const uint8_t> in, uint8_t* out, size_t pixels) {
    return Decode24Scalar(in, out, pixels);
}

RleResult DecodeRle32(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels) {
    return kDecode32(in, colour, alpha, pixels);
}

RleResult DecodeRle32Scalar(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels) {
    return Decode32Scalar(in, colour, alpha, pixels);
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
