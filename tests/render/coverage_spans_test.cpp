// The span record of a sprite's coverage, the draws through it, and the writers that keep it true.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/format/rle.h"
#include "archive/format/writers.h"
#include "render/animation.h"
#include "render/blend.h"
#include "render/coverage_spans.h"
#include "render_fixture.h"

namespace {

namespace fs = std::filesystem;
using blend::CoverageSpans;
constexpr size_t kRow = CoverageSpans::kRowBytes;

uint32_t Next(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

// Coverage shaped as a sprite's, one pixel's three bytes alike: empty rows above and below, a
// figure with soft edges around a solid body, a hole through it, a thin solid line, speckles in
// an otherwise empty row, and a solid full-width band.
std::vector<uint8_t> SpriteCoverage(uint32_t seed) {
    std::vector<uint8_t> cov(kFrameAlloc, 0);
    auto px = [&](int x, int row, uint8_t v) { std::memset(&cov[size_t(row) * kRow + size_t(x) * 3], v, 3); };
    for (int row = 40; row < 420; ++row) {
        const int left = 100 + int(Next(seed) % 40), right = 420 - int(Next(seed) % 40);
        for (int x = left; x < right; ++x) {
            const int edge = std::min(x - left, right - 1 - x);
            px(x, row, edge < 6 ? uint8_t(40 * edge + Next(seed) % 30) : 255);
        }
        if (row % 7 == 0)
            for (int x = 250; x < 262; ++x) px(x, row, 0);  // a hole shorter than most stretches
        if (row % 11 == 0)
            for (int x = 500; x < 504; ++x) px(x, row, 255);  // a thin solid line far from the figure
    }
    for (int k = 0; k < 30; ++k) px(int(Next(seed) % 640), 430, uint8_t(1 + Next(seed) % 255));
    for (int row = 440; row < 444; ++row)
        for (int x = 0; x < 640; ++x) px(x, row, 255);
    return cov;
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (auto& v : b) v = uint8_t(Next(seed));
    return b;
}

std::vector<std::pair<const char*, const blend::MaskedForm*>> Forms() {
    std::vector<std::pair<const char*, const blend::MaskedForm*>> f = {{"scalar", &blend::kScalarForm}};
#if ADV_BLEND_X86
    f.push_back({"sse2", &blend::kSse2Form});
    if (blend::HaveAvx2()) f.push_back({"avx2", &blend::kAvx2Form});
#endif
    f.push_back({"best", &blend::BestForm()});
    return f;
}

TEST(CoverageSpans, RecordHoldsTheCoverageAndFindsItsEmptyAndSolidParts) {
    const std::vector<uint8_t> cov = SpriteCoverage(3);
    CoverageSpans spans;
    EXPECT_FALSE(spans.Valid());
    EXPECT_TRUE(spans.Row(100).empty());
    spans.Build(cov.data());
    ASSERT_TRUE(spans.Describes(cov.data()));
    for (size_t row : {0, 39, 420, 479}) EXPECT_TRUE(spans.Row(row).empty()) << row;
    // A full-width solid band is one solid span; the figure's body is found solid.
    ASSERT_EQ(1u, spans.Row(441).size());
    EXPECT_TRUE(spans.Row(441)[0].full);
    EXPECT_EQ(0, spans.Row(441)[0].begin);
    EXPECT_EQ(kRow, spans.Row(441)[0].end);
    size_t solid = 0;
    for (const CoverageSpans::Span& s : spans.Row(201))
        if (s.full) solid += s.end - s.begin;
    EXPECT_GT(solid, size_t(600)) << "the body of the figure, some 700 bytes, blends as solid";
    // Stale records are told apart: a byte gained in a gap, a byte lost in a solid span.
    std::vector<uint8_t> changed = cov;
    changed[size_t(10) * kRow + 900] = 1;
    EXPECT_FALSE(spans.Describes(changed.data()));
    changed = cov;
    changed[size_t(441) * kRow + 900] = 254;
    EXPECT_FALSE(spans.Describes(changed.data()));
    spans.Clear();
    EXPECT_FALSE(spans.Valid());
    EXPECT_FALSE(spans.Describes(cov.data()));
}

// Every form through the record gives the flat blend's bytes, over whole rows and over the
// clipped stretches a rectangle draw asks for, and leaves the rest of the row alone.
TEST(CoverageSpans, BlendGivesTheFlatBlendsBytes) {
    const std::vector<uint8_t> cov = SpriteCoverage(11), src = Noise(kFrameAlloc, 5), dst = Noise(kFrameAlloc, 6);
    CoverageSpans spans;
    spans.Build(cov.data());
    const std::pair<size_t, size_t> windows[] = {{0, kRow}, {3, kRow - 3}, {600, 700}, {744, 760}, {1488, 1512}, {0, 0}};
    for (const auto& [name, form] : Forms()) {
        for (int32_t level : {255, 256, 128, 1, 0, 300, -5, 0x10080}) {
            for (const auto& [from, to] : windows) {
                std::vector<uint8_t> want = dst, got = dst;
                for (size_t row = 0; row < CoverageSpans::kRows; ++row) {
                    const size_t at = row * kRow + from;
                    const int lv = blend::NormaliseLevel(level);
                    if (lv != 0) blend::MaskedScalar(&want[at], &src[at], &cov[at], to - from, lv);
                    spans.Blend(&got[at], &src[at], &cov[at], row, from, to, level, *form);
                }
                ASSERT_EQ(want, got) << name << " level " << level << " bytes " << from << ".." << to;
            }
        }
    }
}

using SpriteRecordDraw = RenderTest;

// A character drawn through its record: the same picture as through the coverage alone, however
// the rectangle is placed or clipped, at any level, and drawn onto its own colour picture.
TEST_F(SpriteRecordDraw, GivesTheSamePictureAsTheCoverageAlone) {
    R().CharacterAlpha[0] = SpriteCoverage(21);
    R().CharacterColour[0] = Noise(kFrameAlloc, 22);
    R().BackgroundBuffer = Noise(kFrameAlloc, 23);
    L(LayerBackground) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    struct Case {
        LayerRecord layer;
        const char* what;
    } cases[] = {
        {{0, 0, 0, 0, 640, 480, 255, 0, 1, 0}, "the whole frame"},
        {{120, 40, 320, 0, 320, 240, 255, 0, 1, 0}, "a gallery-sized part from the middle of the sheet"},
        {{-100, -30, 0, 0, 640, 480, 200, 0, 1, 0}, "off the top left"},
        {{300, 200, 8, 0, 400, 400, 128, 0, 1, 0}, "off the bottom right, from column 8"},
        {{17, 3, 133, 0, 8, 477, 300, 0, 1, 0}, "eight pixels wide, level past 256"},
    };
    for (const Case& c : cases) {
        L(LayerCharacter0) = c.layer;
        R().CharacterSpans[0].Clear();
        Compose();
        const std::vector<uint8_t> alone = R().ComposeBuffer;
        R().CharacterSpans[0].Build(R().CharacterAlpha[0].data());
        Compose();
        EXPECT_EQ(alone, R().ComposeBuffer) << c.what;
    }
    std::vector<uint8_t> self = R().CharacterColour[0], alone = self;
    CoverageSpans spans;
    spans.Build(R().CharacterAlpha[0].data());
    SpriteRect(alone.data(), alone.data() + 1920 * 2, R().CharacterAlpha[0].data(), 0, 0, 0, 640, 470, 255);
    SpriteRect(self.data(), self.data() + 1920 * 2, R().CharacterAlpha[0].data(), 0, 0, 0, 640, 470, 255, &spans);
    EXPECT_EQ(alone, self) << "drawn onto its own colour picture, two rows apart";
}

void WriteFile(const fs::path& p, const odn::Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A sprite archive: entry 0 a figure with soft edges, entry 1 solid all over.
class SpriteWriters : public ::testing::Test {
protected:
    SpriteWriters() : dir(MakeGame()), hp(dir) {
        g = std::make_unique<Game>(hp.platform);
        StartRenderer(*g);
    }
    ~SpriteWriters() override {
        StopRenderer(*g);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static fs::path MakeGame() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        fs::path dir = fs::temp_directory_path() /
                       ("advplayer-spans-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::vector<uint8_t> figure(640 * 480 * 4, 0), solid(640 * 480 * 4, 255);
        for (int y = 100; y < 400; ++y)
            for (int x = 200; x < 400; ++x) {
                uint8_t* p = &figure[(size_t(y) * 640 + x) * 4];
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 90;
                p[3] = x < 204 || x >= 396 ? uint8_t(60 * (x % 4)) : 255;
            }
        odn::Bytes out;
        EXPECT_TRUE(odn::BuildAbsoluteArchive(
            {odn::EncodeSpriteRgba(figure.data(), 640, 480), odn::EncodeSpriteRgba(solid.data(), 640, 480)}, out));
        WriteFile(dir / "data01.odn", out);
        return dir;
    }
    CoverageSpans& Spans(int slot) { return g->render.CharacterSpans[slot]; }
    bool True(int slot) { return Spans(slot).Describes(g->render.CharacterAlpha[slot].data()); }

    fs::path dir;
    HeadlessPlatform hp;
    std::unique_ptr<Game> g;
};

TEST_F(SpriteWriters, LoadsBuildTheRecordAndFailedOnesLeaveNone) {
    RenderState& r = g->render;
    for (int slot : {0, 1}) {
        EXPECT_FALSE(Spans(slot).Valid()) << "a fresh buffer has no record";
        ASSERT_TRUE(LoadSprite(*g, slot, r.CharacterColour[slot].data(), r.CharacterAlpha[slot].data(), 640, 480));
        EXPECT_TRUE(True(slot)) << slot;
    }
    // Loading somewhere else leaves the characters' records as they are.
    ASSERT_TRUE(LoadSprite(*g, 1, r.NextBackgroundBuffer.data(), r.MaskBuffer.data(), 640, 480));
    EXPECT_TRUE(True(0));
    // A failed load leaves none: its callers may clear the buffer themselves, as the gallery does.
    EXPECT_FALSE(LoadSprite(*g, 9, r.CharacterColour[0].data(), r.CharacterAlpha[0].data(), 640, 480));
    EXPECT_FALSE(Spans(0).Valid());
    // A picture smaller than the frame, or one not at the start of the buffer, gets none either.
    ASSERT_TRUE(LoadSprite(*g, 0, r.CharacterColour[1].data(), r.CharacterAlpha[1].data(), 64, 32));
    EXPECT_FALSE(Spans(1).Valid());
    ASSERT_TRUE(LoadSprite(*g, 0, r.CharacterColour[1].data(), r.CharacterAlpha[1].data(), 640, 480));
    ASSERT_TRUE(Spans(1).Valid());
    EXPECT_TRUE(LoadSprite(*g, 0, r.CharacterColour[1].data() + 1920, r.CharacterAlpha[1].data() + 1920, 640, 479));
    EXPECT_FALSE(Spans(1).Valid());
    StopRenderer(*g);
    StartRenderer(*g);
    EXPECT_FALSE(Spans(0).Valid());
}

TEST_F(SpriteWriters, AnimationFramesAndCharacterChangesRebuildTheRecord) {
    RenderState& r = g->render;
    // A character animation decodes its frame's picture on the render thread.
    r.animation.CharacterAnimation[1].frames[0].image = 0;
    r.animation.CharacterAnimation[1].frameCount = 1;
    r.animation.CharacterAnimation[1].ticksPerFrame = 100;
    r.Layers[LayerCharacter1].flags = 1 | 0x4000;
    {
        std::lock_guard<std::recursive_mutex> lock(g->StateLock);
        CharacterAnimationStep(*g, LayerCharacter1, 1, r.CharacterColour[1].data(), r.CharacterAlpha[1].data());
    }
    EXPECT_TRUE(True(1));
    EXPECT_EQ(90, r.CharacterColour[1][size_t(PixelOffset(300, 200))]) << "the figure was decoded (blue first)";
    // The end of a character change copies the incoming picture in from the mask buffers.
    ASSERT_TRUE(LoadSprite(*g, 1, r.CharacterColour[0].data(), r.CharacterAlpha[0].data(), 640, 480));
    ASSERT_TRUE(LoadSprite(*g, 0, r.NextBackgroundBuffer.data(), r.MaskBuffer.data(), 640, 480));
    r.Layers[LayerCharacterChange] = {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 4500};
    StartTimedEffect(*g, LayerCharacterChange);
    hp.clock.Advance(600);
    EXPECT_EQ(1, UpdateEffect(*g));
    EXPECT_EQ(0, std::memcmp(r.CharacterAlpha[0].data(), r.MaskBuffer.data(), kFrameBytes));
    EXPECT_TRUE(True(0));
}

}  // namespace
