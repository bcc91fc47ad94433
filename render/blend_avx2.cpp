// Compiled with -mavx2; only reached when the processor reports AVX2.
#include "render/blend.h"

#if ADV_BLEND_X86
#include <immintrin.h>

namespace blend {
namespace {

// Works modulo 65536. A negative s - d wraps, yet the sum is right because d*256 + (s - d)*w stays
// within 0..65280 for byte values and w in 0..256. With d 200, s 100 and w 128, 51200 - 12800 =
// 38400, and the shift gives 150. A weight outside 0..256 breaks this and has to go through
// Scale16.
inline __m256i Lerp16(__m256i d, __m256i s, __m256i w) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_slli_epi16(d, 8), _mm256_mullo_epi16(_mm256_sub_epi16(s, d), w)), 8);
}

// The low and high product halves are interleaved into full 32-bit products, so the arithmetic
// shift floors negative ones too: t -1 at level 1 gives -1, not 0.
inline __m256i Scale16(__m256i d, __m256i t, __m256i lv) {
    const __m256i lo = _mm256_mullo_epi16(t, lv);
    const __m256i hi = _mm256_mulhi_epi16(t, lv);
    const __m256i p0 = _mm256_srai_epi32(_mm256_unpacklo_epi16(lo, hi), 8);
    const __m256i p1 = _mm256_srai_epi32(_mm256_unpackhi_epi16(lo, hi), 8);
    // The add has to saturate: d 255, t -255 and level -32768 give 32640 + 255 = 32895, which
    // would wrap negative and end as 0 instead of 255 in the caller's unsigned pack.
    return _mm256_adds_epi16(d, _mm256_packs_epi32(p0, p1));
}

// Fast is a promise that the level lies in 0..256; the entry points at the end of the file test it
// once per run, so no block has to.
template <bool Fast>
inline __m256i Level16(__m256i d, __m256i s, __m256i lv) {
    if constexpr (Fast) return Lerp16(d, s, lv);
    return Scale16(d, _mm256_sub_epi16(s, d), lv);
}

// Coverage 255: s lowered by one where it is above d, then the level step; at level 255 both
// steps together lower s by min(2, s - d) where s is above d.
template <bool Fast>
inline __m256i Full32(__m256i d, __m256i s, __m256i lv, int level) {
    // The subtraction saturates at zero, so up is nonzero only where s is above d, and the min
    // with 1 or 2 leaves the other bytes alone.
    const __m256i up = _mm256_subs_epu8(s, d);
    // With d 10 and s 200, the coverage step gives 199 and the level step 198, which is s - 2.
    // With s 11 the difference caps the drop at 1, giving 10.
    if (Fast && level == 255) return _mm256_sub_epi8(s, _mm256_min_epu8(up, _mm256_set1_epi8(2)));
    const __m256i s1 = _mm256_sub_epi8(s, _mm256_min_epu8(up, _mm256_set1_epi8(1)));
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo = Level16<Fast>(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s1, z), lv);
    const __m256i hi = Level16<Fast>(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s1, z), lv);
    return _mm256_packus_epi16(lo, hi);
}

template <bool Fast>
void FullImpl(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    const __m256i lv = _mm256_set1_epi16(static_cast<int16_t>(level));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Full32<Fast>(d, s, lv, level));
    }
    // Fewer than 32 bytes are left. Of 50 bytes, 32 are done here, 16 by the SSE2 loop and 2 by
    // the scalar one; since the variants agree byte for byte, the split doesn't show.
    FullSse2(dst + i, src + i, n - i, level);
}

// Unpack and pack both work within 128-bit lanes, so the byte order comes back unchanged.
template <bool Fast>
void LevelImpl(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i lv = _mm256_set1_epi16(static_cast<int16_t>(level));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i dl = _mm256_unpacklo_epi8(d, z), dh = _mm256_unpackhi_epi8(d, z);
        const __m256i sl = _mm256_unpacklo_epi8(s, z), sh = _mm256_unpackhi_epi8(s, z);
        __m256i lo, hi;
        if constexpr (Fast) {
            lo = Lerp16(dl, sl, lv);
            hi = Lerp16(dh, sh, lv);
        } else {
            lo = Scale16(dl, _mm256_sub_epi16(sl, dl), lv);
            hi = Scale16(dh, _mm256_sub_epi16(sh, dh), lv);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    LevelSse2(dst + i, src + i, n - i, level);
}

// Coverage is applied first and the level second, each with its own floor, so the two weights
// can't be multiplied into one. With d 0, s 100 and both weights 255, the steps give 99 and then
// 98, while a single combined weight would give 99.
template <bool Fast>
void MaskedImpl(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i lv = _mm256_set1_epi16(static_cast<int16_t>(level));
    auto block = [&](size_t at, __m256i c) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + at));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at));
        const __m256i dl = _mm256_unpacklo_epi8(d, z), dh = _mm256_unpackhi_epi8(d, z);
        // Coverage is a byte, so Lerp16 is exact here even when the level itself needs Scale16.
        const __m256i ml = Lerp16(dl, _mm256_unpacklo_epi8(s, z), _mm256_unpacklo_epi8(c, z));
        const __m256i mh = Lerp16(dh, _mm256_unpackhi_epi8(s, z), _mm256_unpackhi_epi8(c, z));
        __m256i lo, hi;
        if constexpr (Fast) {
            lo = Lerp16(dl, ml, lv);
            hi = Lerp16(dh, mh, lv);
        } else {
            lo = Scale16(dl, _mm256_sub_epi16(ml, dl), lv);
            hi = Scale16(dh, _mm256_sub_epi16(mh, dh), lv);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + at), _mm256_packus_epi16(lo, hi));
    };
    auto full = [&](size_t at) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + at));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + at), Full32<Fast>(d, s, lv, level));
    };
    const __m256i ones = _mm256_set1_epi8(-1);
    size_t i = 0;
    // 64 bytes of coverage 0 are passed over (dst stays as it is), 64 of coverage 255 take the
    // one-step form; coarse, so that the edges of a figure cost few mispredicted branches.
    for (; i + 64 <= n; i += 64) {
        const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov + i));
        const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov + i + 32));
        const __m256i any = _mm256_or_si256(c0, c1);
        if (_mm256_testz_si256(any, any)) {
            // Lines of picture and frame are fetched ahead (the hardware prefetcher does not
            // follow the gaps); under empty coverage only where the coverage ahead is not empty.
            if (i + 1024 + 64 <= n) {
                // This really reads coverage, hence the bound against n above; a prefetch is only
                // a hint and doesn't fault past the end.
                const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov + i + 1024));
                const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov + i + 1024 + 32));
                const __m256i ahead = _mm256_or_si256(a0, a1);
                if (!_mm256_testz_si256(ahead, ahead)) {
                    _mm_prefetch(reinterpret_cast<const char*>(src + i + 1024), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(dst + i + 1024), _MM_HINT_T0);
                }
            }
            continue;
        }
        _mm_prefetch(reinterpret_cast<const char*>(src + i + 1024), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(dst + i + 1024), _MM_HINT_T0);
        // True only if all 64 coverage bytes are 255; a single 254 sends the whole stretch through
        // block.
        if (_mm256_testc_si256(_mm256_and_si256(c0, c1), ones)) {
            full(i);
            full(i + 32);
            continue;
        }
        block(i, c0);
        block(i + 32, c1);
    }
    // At most one 32-byte block remains. It needs no test for empty coverage, because weight 0
    // gives d back.
    for (; i + 32 <= n; i += 32) block(i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov + i)));
    MaskedSse2(dst + i, src + i, cov + i, n - i, level);
}

}  // namespace

void LevelAvx2(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    // Level 300 with d 0 and s 255 makes 76500, too big for 16 bits, so it takes the Scale16 path:
    // 298, packed to 255.
    if (level >= 0 && level <= 256) LevelImpl<true>(dst, src, n, level);
    else LevelImpl<false>(dst, src, n, level);
}

void MaskedAvx2(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level) {
    if (level >= 0 && level <= 256) MaskedImpl<true>(dst, src, cov, n, level);
    else MaskedImpl<false>(dst, src, cov, n, level);
}

void FullAvx2(uint8_t* dst, const uint8_t* src, size_t n, int level) {
    if (level >= 0 && level <= 256) FullImpl<true>(dst, src, n, level);
    else FullImpl<false>(dst, src, n, level);
}

}  // namespace blend
#endif
