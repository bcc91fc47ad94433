#include "render/blend.h"

#include "render/render.h"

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

void MaskedScalar(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level) {
    for (size_t i = 0; i < n; ++i) {
        const int d = dst[i];
        const int t = ((src[i] - d) * cov[i]) >> 8;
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

template <bool Fast>
void MaskedSse2Impl(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lv = _mm_set1_epi16(static_cast<int16_t>(level));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + i));
        const __m128i lo = Masked8<Fast>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(c, z), lv);
        const __m128i hi = Masked8<Fast>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(c, z), lv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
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

void LevelSse2(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    if (level >= 0 && level <= 256) LevelSse2Impl<true>(dst, src, n, level);
    else LevelSse2Impl<false>(dst, src, n, level);
}

void MaskedSse2(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level) {
    if (level >= 0 && level <= 256) MaskedSse2Impl<true>(dst, src, cov, n, level);
    else MaskedSse2Impl<false>(dst, src, cov, n, level);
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
