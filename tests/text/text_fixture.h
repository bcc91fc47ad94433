#pragma once
// Shared pieces of the text tests: a game on the headless platform and glyphs of known shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "platform/headless/headless.h"
#include "shell/game.h"
#include "text/glyph_source.h"
#include "text/message.h"
#include "text/sjis.h"

// Solid blocks whose size and origin each test chooses, so placements can be checked exactly.
class BlockGlyphs : public GlyphSource {
public:
    struct Shape { int width = 16, height = 16, originY = 16; uint8_t level = 16; };
    explicit BlockGlyphs(int ascent = 18) : ascent_(ascent) {}

    std::map<uint16_t, Shape> shapes;     // per code; others get `fallback`
    std::map<uint16_t, GlyphBitmap> raw;  // exact bitmaps, when a test needs one
    Shape fallback;

    const GlyphBitmap* Rasterise(uint16_t code) override {
        if (auto it = raw.find(code); it != raw.end()) return &it->second;
        auto it = shapes.find(code);
        const Shape s = it == shapes.end() ? fallback : it->second;
        last_ = GlyphBitmap{};
        last_.blackBoxWidth = s.width;
        last_.blackBoxHeight = s.height;
        last_.originY = s.originY;
        last_.advanceX = 20;
        last_.pitch = (s.width + 3) / 4 * 4;
        last_.bits.assign(size_t(last_.pitch) * s.height, 0);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) last_.bits[size_t(y) * last_.pitch + x] = s.level;
        return &last_;
    }
    int Ascent() const override { return ascent_; }
    std::string Describe() const override { return "blocks"; }

private:
    int ascent_;
    GlyphBitmap last_;
};

// Text planes are 720 pixels wide, top-down, coverage repeated in three bytes.
inline uint8_t PlaneAt(const std::vector<uint8_t>& plane, int x, int y) {
    return plane[(size_t(y) * 720 + x) * 3];
}

struct Ink { int left = -1, top = -1, right = -1, bottom = -1; int count = 0; };

// The bounding box of everything drawn inside a rectangle of a plane.
inline Ink InkIn(const std::vector<uint8_t>& plane, int x0, int y0, int w, int h) {
    Ink ink;
    for (int y = y0; y < y0 + h && y < 113; ++y)
        for (int x = x0; x < x0 + w && x < 720; ++x) {
            if (PlaneAt(plane, x, y) == 0) continue;
            if (ink.count++ == 0) ink.left = ink.right = x, ink.top = ink.bottom = y;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

// Cell k of a laid-out text: 24x24 at (24 c, 24 l).
inline Ink CellInk(const std::vector<uint8_t>& plane, int k) {
    return InkIn(plane, 24 * (k % 26), 24 * (k / 26), 24, 24);
}

inline std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

class TextTest : public ::testing::Test {
protected:
    TextTest() : hp("/tmp"), game(std::make_unique<Game>(hp.platform)), g(*game) {
        g.render.TextColour.assign(kTextPlaneBytes, 0);
        g.render.TextCoverage.assign(kTextPlaneBytes, 0);
        g.script.ScriptRun = 1;
    }

    BlockGlyphs& UseBlocks(int ascent = 18) {
        auto b = std::make_unique<BlockGlyphs>(ascent);
        BlockGlyphs& ref = *b;
        g.text.Font = std::move(b);
        g.text.FontAscent = ascent;
        return ref;
    }

    int Layout(const std::string& sjis) {
        std::string copy = sjis;
        return LayoutText(g, copy.data(), g.render.TextCoverage.data());
    }

    const std::vector<uint8_t>& Plane() const { return g.render.TextCoverage; }
    LayerRecord& Text() { return g.render.Layers[LayerMessageText]; }
    uint32_t Now() { return hp.clock.NowMs(); }

    HeadlessPlatform hp;
    std::unique_ptr<Game> game;
    Game& g;
};
