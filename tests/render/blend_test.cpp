#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "render/blend.h"
#include "render/render.h"

namespace {

using LevelFn = std::function<void(uint8_t*, const uint8_t*, size_t, int)>;
using MaskedFn = std::function<void(uint8_t*, const uint8_t*, const uint8_t*, size_t, int)>;

struct Variant {
    const char* name;
    LevelFn level;
    MaskedFn masked;
};

std::vector<Variant> Variants() {
    std::vector<Variant> v;
#if ADV_BLEND_X86
    v.push_back({"sse2", blend::LevelSse2, blend::MaskedSse2});
    if (blend::HaveAvx2()) v.push_back({"avx2", blend::LevelAvx2, blend::MaskedAvx2});
#endif
    // The dispatching entry points take the raw level; give them the normalised one here.
    v.push_back({"dispatch", [](uint8_t* d, const uint8_t* s, size_t n, int l) { blend::LevelRun(d, s, n, l); },
                 [](uint8_t* d, const uint8_t* s, const uint8_t* c, size_t n, int l) { blend::MaskedRun(d, s, c, n, l); }});
    return v;
}

// Independent of the kernels: real-number floors, clamped.
uint8_t ExpectLevel(int d, int s, int lv) {
    const double v = d + std::floor((s - d) * double(lv) / 256.0);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}
uint8_t ExpectMasked(int d, int s, int c, int lv) {
    const double t = std::floor((s - d) * double(c) / 256.0);
    const double v = d + std::floor(t * lv / 256.0);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// In range, both ends, just outside, and levels whose low 16 bits are what counts.
const int kLevels[] = {0, 1, 2, 64, 127, 128, 129, 200, 254, 255, 256, 257, 300, 1000, 32767, -1, -2, -255, -256, -32768};

TEST(Blend, ScalarMatchesTheFormulaForEveryBytePair) {
    std::vector<uint8_t> src(65536), dst(65536), out(65536), cov(65536);
    for (int i = 0; i < 65536; ++i) {
        src[i] = uint8_t(i & 255);
        dst[i] = uint8_t(i >> 8);
    }
    for (int lv : kLevels) {
        out = dst;
        blend::LevelScalar(out.data(), src.data(), out.size(), lv);
        for (int i = 0; i < 65536; ++i) ASSERT_EQ(out[i], ExpectLevel(dst[i], src[i], lv)) << "level " << lv << " i " << i;
        for (int c : {0, 1, 128, 200, 255}) {
            std::fill(cov.begin(), cov.end(), uint8_t(c));
            out = dst;
            blend::MaskedScalar(out.data(), src.data(), cov.data(), out.size(), lv);
            for (int i = 0; i < 65536; ++i)
                ASSERT_EQ(out[i], ExpectMasked(dst[i], src[i], c, lv)) << "level " << lv << " cov " << c << " i " << i;
        }
    }
}

// Every (src, dst) pair against every coverage: 16M bytes a level, compared with the reference.
TEST(Blend, VectorKernelsGiveTheReferenceBytes) {
    const size_t n = size_t(1) << 24;
    std::vector<uint8_t> src(n), dst(n), cov(n), ref(n), out(n);
    for (size_t i = 0; i < n; ++i) {
        src[i] = uint8_t(i);
        dst[i] = uint8_t(i >> 8);
        cov[i] = uint8_t(i >> 16);
    }
    for (const Variant& v : Variants()) {
        for (int lv : kLevels) {
            ref = dst;
            blend::LevelScalar(ref.data(), src.data(), 65536, lv);
            out = dst;
            v.level(out.data(), src.data(), 65536, lv);
            ASSERT_EQ(0, std::memcmp(ref.data(), out.data(), 65536)) << v.name << " level " << lv;

            ref = dst;
            blend::MaskedScalar(ref.data(), src.data(), cov.data(), n, lv);
            out = dst;
            v.masked(out.data(), src.data(), cov.data(), n, lv);
            ASSERT_EQ(0, std::memcmp(ref.data(), out.data(), n)) << v.name << " masked level " << lv;
        }
    }
}

// Runs of every length up to a few vectors at every alignment: same bytes, nothing outside touched.
TEST(Blend, RunLengthsAndAlignments) {
    constexpr size_t kPad = 64, kMax = 200;
    std::vector<uint8_t> src(kMax + 2 * kPad), cov(kMax + 2 * kPad), base(kMax + 2 * kPad);
    uint32_t seed = 12345;
    auto rnd = [&] { seed = seed * 1103515245 + 12345; return uint8_t(seed >> 16); };
    for (auto* b : {&src, &cov, &base})
        for (auto& x : *b) x = rnd();
    for (const Variant& v : Variants()) {
        for (size_t align = 0; align < 32; ++align) {
            for (size_t len = 0; len <= kMax - 32; ++len) {
                for (int lv : {255, -300}) {
                    std::vector<uint8_t> ref = base, out = base;
                    blend::MaskedScalar(ref.data() + kPad + align, src.data() + kPad, cov.data() + kPad + align, len, lv);
                    v.masked(out.data() + kPad + align, src.data() + kPad, cov.data() + kPad + align, len, lv);
                    ASSERT_EQ(ref, out) << v.name << " masked align " << align << " len " << len;
                    ref = base;
                    out = base;
                    blend::LevelScalar(ref.data() + kPad + align, src.data() + kPad + 3, len, lv);
                    v.level(out.data() + kPad + align, src.data() + kPad + 3, len, lv);
                    ASSERT_EQ(ref, out) << v.name << " level align " << align << " len " << len;
                }
            }
        }
    }
}

// Coverage laid out as a sprite's: long empty stretches, solid ones and soft edges, starting at
// every offset against the 64-byte steps, also with the picture blended onto itself.
TEST(Blend, SpriteShapedCoverage) {
    constexpr size_t n = 4096;
    std::vector<uint8_t> src(n + 64), dst(n + 64), cov(n + 64);
    uint32_t seed = 7;
    auto rnd = [&] { seed = seed * 1103515245 + 12345; return seed >> 16; };
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(rnd()), dst[i] = uint8_t(rnd());
    for (size_t i = 0; i < cov.size();) {
        const size_t len = 1 + rnd() % 150;
        const unsigned kind = rnd() % 4;
        for (size_t k = 0; k < len && i < cov.size(); ++k, ++i)
            cov[i] = kind == 0 || kind == 1 ? 0 : kind == 2 ? 255 : uint8_t(rnd());
    }
    std::vector<Variant> all = Variants();
    all.push_back({"scalar", blend::LevelScalar, blend::MaskedScalar});
    for (const Variant& v : all) {
        for (size_t off : {size_t(0), size_t(3), size_t(17), size_t(40)}) {
            for (int lv : {255, 256, 128, 1, 300, -5}) {
                std::vector<uint8_t> out = dst;
                v.masked(out.data() + off, src.data() + off, cov.data() + off, n, lv);
                for (size_t i = 0; i < out.size(); ++i) {
                    const uint8_t want = i < off || i >= off + n ? dst[i] : ExpectMasked(dst[i], src[i], cov[i], lv);
                    ASSERT_EQ(out[i], want) << v.name << " offset " << off << " level " << lv << " i " << i;
                }
                // Onto itself: every byte blends with its own value, so nothing changes.
                std::vector<uint8_t> self = dst;
                v.masked(self.data() + off, self.data() + off, cov.data() + off, n, lv);
                ASSERT_EQ(self, dst) << v.name << " onto itself, offset " << off << " level " << lv;
            }
        }
    }
}

TEST(Blend, PublicEntryPoints) {
    struct Case {
        int length;
        int result;
    };
    // Lengths that are not a multiple of 8 bytes draw nothing at all.
    for (Case c : {Case{8, 0}, Case{0, 0}, Case{24, 0}, Case{300, -2}, Case{312, 0}, Case{7, -2}, Case{-8, -2}}) {
        std::vector<uint8_t> d(400, 0), s(400, 255), a(400, 255);
        EXPECT_EQ(c.result, BlendLevel(d.data(), s.data(), c.length, 255)) << c.length;
        const int drawn = c.result == 0 ? std::max(c.length, 0) : 0;
        EXPECT_EQ(drawn, std::count(d.begin(), d.end(), 254)) << c.length;
        std::fill(d.begin(), d.end(), 0);
        EXPECT_EQ(c.result, BlendMasked(d.data(), s.data(), a.data(), c.length, 255)) << c.length;
        EXPECT_EQ(drawn, std::count(d.begin(), d.end(), 253)) << c.length;
    }
    // White over black and black over white at full level never quite reach the source.
    uint8_t d[8] = {}, s[8], a[8];
    std::memset(s, 255, 8);
    std::memset(a, 255, 8);
    BlendLevel(d, s, 8, 255);
    EXPECT_EQ(254, d[0]);
    std::memset(d, 255, 8);
    std::memset(s, 0, 8);
    BlendLevel(d, s, 8, 255);
    EXPECT_EQ(0, d[0]);
    std::memset(d, 0, 8);
    std::memset(s, 255, 8);
    BlendMasked(d, s, a, 8, 255);
    EXPECT_EQ(253, d[0]);
    // Only the low 16 bits of the level count: 0x10080 blends like 128.
    std::memset(d, 0, 8);
    BlendLevel(d, s, 8, 0x10080);
    EXPECT_EQ(127, d[0]);
}

}  // namespace
