#include "render/blend.h"

#include "render/render.h"

#include <algorithm>
#include <cstring>

#if ADV_BLEND_X86
#include <emmintrin.h>
#endif

namespace blend {
namespace {

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// dst + floor((src - dst) * level / 256); >> on a negative int floors in C++20. Only levels outside
// 0..256 can leave 0..255, and those saturate.
void LevelScalar(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    for (size_t i = 0; i < n; ++i) {
        const int d = dst[i];
        dst[i] = Clamp(d + (((src[i] - d) * level) >> 8));
    }
}

namespace {

inline void MaskedBytes(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level) {
    for (size_t i = 0; i < n; ++i) {
        const int d = dst[i];
        const int t = ((src[i] - d) * cov[i]) >> 8;
        dst[i] = Clamp(d + ((t * level) >> 8));
    }
}

// The same on 64 bytes of pictures that do not overlap, in 16-bit steps the compiler widens.
// For 0 <= w <= 256, d*256 + (s - d)*w lies in 0..65280, so the low 16 bits are exact.
inline uint16_t Lerp(uint16_t d, uint16_t s, uint16_t w) {
    return static_cast<uint16_t>(static_cast<uint16_t>((d << 8) + static_cast<uint16_t>((s - d) * w)) >> 8);
}
inline void MaskedBytes64(uint8_t* __restrict dst, const uint8_t* __restrict src, const uint8_t* __restrict cov,
                          uint16_t level) {
    for (size_t i = 0; i < 64; ++i) dst[i] = static_cast<uint8_t>(Lerp(dst[i], Lerp(dst[i], src[i], cov[i]), level));
}

// Coverage 255 moves d by floor((s - d) * 255 / 256), which is s - d less one where s > d: the
// first step is s lowered by one where it is above d. At level 255 the second step does the same
// to that, so the result is s lowered by min(2, s - d) where s is above d.
inline void FullBytes64(uint8_t* __restrict dst, const uint8_t* __restrict src, uint16_t level) {
    if (level == 255) {
        for (size_t i = 0; i < 64; ++i) {
            // s - min(2, s - d) where s is above d, s elsewhere; in this form without a select.
            const uint8_t s = src[i], d = dst[i];
            dst[i] = std::max(static_cast<uint8_t>(s - std::min<uint8_t>(s, 2)), std::min(s, d));
        }
        return;
    }
    for (size_t i = 0; i < 64; ++i) {
        const uint8_t s = static_cast<uint8_t>(src[i] - (src[i] > dst[i]));
        dst[i] = static_cast<uint8_t>(Lerp(dst[i], s, level));
    }
}

inline bool Disjoint(const uint8_t* a, const uint8_t* b, size_t n) { return a + n <= b || b + n <= a; }

}  // namespace

void MaskedScalar(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level) {
    // A sprite is mostly empty, and coverage 0 leaves the byte as it is: 64 bytes with none are
    // passed over; the others go through a loop of fixed length the compiler can widen.
    // Solid stretches are as common, and 64 bytes of coverage 255 take the one-step form.
    size_t i = 0;
    const bool apart = Disjoint(dst, src, n) && Disjoint(dst, cov, n);
    if (level < 0 || level > 256 || !apart) return MaskedBytes(dst, src, cov, n, level);
    for (; i + 64 <= n; i += 64) {
        // Passing over empty stretches leaves gaps the hardware prefetcher does not follow.
        __builtin_prefetch(src + i + 1024);
        __builtin_prefetch(dst + i + 1024);
        uint64_t any = 0, all = ~uint64_t(0);
        for (int k = 0; k < 8; ++k) {
            uint64_t w;
            std::memcpy(&w, cov + i + 8 * k, 8);
            any |= w;
            all &= w;
        }
        if (all == ~uint64_t(0)) FullBytes64(dst + i, src + i, static_cast<uint16_t>(level));
        else if (any) MaskedBytes64(dst + i, src + i, cov + i, static_cast<uint16_t>(level));
    }
    MaskedBytes(dst + i, src + i, cov + i, n - i, level);
}

void FullScalar(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    size_t i = 0;
    if (level >= 0 && level <= 256 && Disjoint(dst, src, n))
        for (; i + 64 <= n; i += 64) FullBytes64(dst + i, src + i, static_cast<uint16_t>(level));
    for (; i < n; ++i) {
        const int d = dst[i];
        const int t = ((src[i] - d) * 255) >> 8;
        dst[i] = Clamp(d + ((t * level) >> 8));
    }
}

#if ADV_BLEND_X86
namespace {

// For 0 <= w <= 256, d*256 + (s - d)*w lies in 0..65280, so the low 16 bits of the products are
// exact and a logical shift is the floor.
inline __m128i Lerp16(__m128i d, __m128i s, __m128i w) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(d, 8), _mm_mullo_epi16(_mm_sub_epi16(s, d), w)), 8);
}

// d + floor(t * level / 256) for any 16-bit level: full 32-bit products, saturating back to bytes.
inline __m128i Scale16(__m128i d, __m128i t, __m128i lv) {
    const __m128i lo = _mm_mullo_epi16(t, lv);
    const __m128i hi = _mm_mulhi_epi16(t, lv);
    const __m128i p0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 8);
    const __m128i p1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 8);
    return _mm_adds_epi16(d, _mm_packs_epi32(p0, p1));
}

template <bool Fast>
inline __m128i Level8(__m128i d, __m128i s, __m128i lv) {
    if constexpr (Fast) return Lerp16(d, s, lv);
    return Scale16(d, _mm_sub_epi16(s, d), lv);
}

template <bool Fast>
inline __m128i Masked8(__m128i d, __m128i s, __m128i c, __m128i lv) {
    const __m128i m = Lerp16(d, s, c);
    if constexpr (Fast) return Lerp16(d, m, lv);
    return Scale16(d, _mm_sub_epi16(m, d), lv);
}

// Coverage 255: s lowered by one where it is above d, then the level step (see FullBytes64).
// At level 255 both steps together lower s by min(2, s - d) where s is above d.
template <bool Fast>
inline __m128i Full16(__m128i d, __m128i s, __m128i lv, int level) {
    const __m128i up = _mm_subs_epu8(s, d);
    if (Fast && level == 255) return _mm_sub_epi8(s, _mm_min_epu8(up, _mm_set1_epi8(2)));
    const __m128i s1 = _mm_sub_epi8(s, _mm_min_epu8(up, _mm_set1_epi8(1)));
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = Level8<Fast>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s1, z), lv);
    const __m128i hi = Level8<Fast>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s1, z), lv);
    return _mm_packus_epi16(lo, hi);
}

template <bool Fast>
void FullSse2Impl(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    const __m128i lv = _mm_set1_epi16(static_cast<int16_t>(level));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Full16<Fast>(d, s, lv, level));
    }
    FullScalar(dst + i, src + i, n - i, level);
}

template <bool Fast>
void LevelSse2Impl(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lv = _mm_set1_epi16(static_cast<int16_t>(level));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = Level8<Fast>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), lv);
        const __m128i hi = Level8<Fast>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), lv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    if (i + 8 <= n) {
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
        const __m128i r = Level8<Fast>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), lv);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r, z));
        i += 8;
    }
    LevelScalar(dst + i, src + i, n - i, level);
}

inline bool AllZero64(const uint8_t* p) {
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))),
                                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

template <bool Fast>
void MaskedSse2Impl(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lv = _mm_set1_epi16(static_cast<int16_t>(level));
    auto block = [&](size_t at, __m128i c) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + at));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
        const __m128i lo = Masked8<Fast>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(c, z), lv);
        const __m128i hi = Masked8<Fast>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(c, z), lv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_packus_epi16(lo, hi));
    };
    auto full = [&](size_t at) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + at));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), Full16<Fast>(d, s, lv, level));
    };
    size_t i = 0;
    // A sprite is mostly empty, and coverage 0 leaves dst as it is: 64 bytes with none are passed
    // over; 64 bytes of coverage 255 take the one-step form. The test is coarse so that the edges
    // of a figure cost few mispredicted branches.
    for (; i + 64 <= n; i += 64) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + i));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + i + 16));
        const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + i + 32));
        const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + i + 48));
        const __m128i any = _mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3));
        // Passing over empty stretches leaves gaps the hardware prefetcher does not follow, so
        // lines of picture and frame are fetched ahead; under empty coverage only where the
        // coverage ahead is not empty too, or a mostly empty sprite would read them all.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, z)) == 0xFFFF) {
            if (i + 1024 + 64 <= n && !AllZero64(cov + i + 1024)) {
                _mm_prefetch(reinterpret_cast<const char*>(src + i + 1024), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(dst + i + 1024), _MM_HINT_T0);
            }
            continue;
        }
        _mm_prefetch(reinterpret_cast<const char*>(src + i + 1024), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(dst + i + 1024), _MM_HINT_T0);
        const __m128i all = _mm_and_si128(_mm_and_si128(c0, c1), _mm_and_si128(c2, c3));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_cmpeq_epi8(z, z))) == 0xFFFF) {
            full(i);
            full(i + 16);
            full(i + 32);
            full(i + 48);
            continue;
        }
        block(i, c0);
        block(i + 16, c1);
        block(i + 32, c2);
        block(i + 48, c3);
    }
    for (; i + 16 <= n; i += 16) block(i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + i)));
    if (i + 8 <= n) {
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
        const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cov + i));
        const __m128i r = Masked8<Fast>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(c, z), lv);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r, z));
        i += 8;
    }
    MaskedScalar(dst + i, src + i, cov + i, n - i, level);
}

using LevelFn = void (*)(uint8_t*, const uint8_t*, size_t, int);
using MaskedFn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, size_t, int);

struct Kernels {
    LevelFn level;
    MaskedFn masked;
};

const Kernels& Pick() {
    static const Kernels k = HaveAvx2() ? Kernels{LevelAvx2, MaskedAvx2} : Kernels{LevelSse2, MaskedSse2};
    return k;
}

}  // namespace

const MaskedForm& BestForm() { return HaveAvx2() ? kAvx2Form : kSse2Form; }

void LevelSse2(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    if (level >= 0 && level <= 256) LevelSse2Impl<true>(dst, src, n, level);
    else LevelSse2Impl<false>(dst, src, n, level);
}

void MaskedSse2(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level) {
    if (level >= 0 && level <= 256) MaskedSse2Impl<true>(dst, src, cov, n, level);
    else MaskedSse2Impl<false>(dst, src, cov, n, level);
}

void FullSse2(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    if (level >= 0 && level <= 256) FullSse2Impl<true>(dst, src, n, level);
    else FullSse2Impl<false>(dst, src, n, level);
}

bool HaveAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

void LevelRun(uint8_t* dst, const uint8_t* src, size_t n, int32_t level) {
    const int lv = NormaliseLevel(level);
    if (lv == 0) return;  // leaves dst as it is, whatever the bytes
    Pick().level(dst, src, n, lv);
}

void MaskedRun(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int32_t level) {
    const int lv = NormaliseLevel(level);
    if (lv == 0) return;
    Pick().masked(dst, src, cov, n, lv);
}
#else
const MaskedForm& BestForm() { return kScalarForm; }
void LevelRun(uint8_t* dst, const uint8_t* src, size_t n, int32_t level) {
    const int lv = NormaliseLevel(level);
    if (lv != 0) LevelScalar(dst, src, n, lv);
}
void MaskedRun(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int32_t level) {
    const int lv = NormaliseLevel(level);
    if (lv != 0) MaskedScalar(dst, src, cov, n, lv);
}
#endif

}  // namespace blend

int BlendLevel(uint8_t* dst, const uint8_t* src, int length, int32_t level) {
    if (length < 0 || length % 8 != 0) return -2;
    blend::LevelRun(dst, src, static_cast<size_t>(length), level);
    return 0;
}

int BlendMasked(uint8_t* dst, const uint8_t* src, const uint8_t* coverage, int length, int32_t level) {
    if (length < 0 || length % 8 != 0) return -2;
    blend::MaskedRun(dst, src, coverage, static_cast<size_t>(length), level);
    return 0;
}
