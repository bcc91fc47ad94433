#pragma once
// Where glyph bitmaps come from. The program uses a FreeType face; tests may put in their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One glyph as the 17-level grey format gives it: blackBoxHeight rows of blackBoxWidth levels
// 0..16, each row padded to `pitch` (a multiple of 4) bytes, top row first.
struct GlyphBitmap {
    int blackBoxWidth = 0;
    int blackBoxHeight = 0;
    int originX = 0;  // left edge of the black box from the pen position
    int originY = 0;  // top edge of the black box above the baseline
    int advanceX = 0;
    int advanceY = 0;
    int pitch = 0;
    std::vector<uint8_t> bits;

    uint8_t Level(int x, int y) const { return bits[size_t(y) * pitch + x]; }
};

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // The glyph of a two-byte CP932 code, valid until the next call; null when no buffer could
    // be made. Codes the font lacks give an empty glyph, not null.
    virtual const GlyphBitmap* Rasterise(uint16_t code) = 0;
    // Font ascent in pixels (baseline distance from the top of the 20-pixel cell).
    virtual int Ascent() const = 0;
    // Which font this is, for messages.
    virtual std::string Describe() const = 0;
};

constexpr int kGlyphCellHeight = 20;

// Opens a font file at the 20-pixel cell; null (with `error` filled) when it is not usable.
// `cache` keeps every rasterised glyph, which gives the same bitmaps without asking FreeType again.
std::unique_ptr<GlyphSource> OpenFreeTypeGlyphSource(const std::string& file, int faceIndex,
                                                     bool cache, std::string& error);

// The file fontconfig has for a family (exactly that family, not a substitute), or "".
std::string FindFontFile(const std::string& family);

// The coverage byte a glyph level 0..16 becomes in a text plane (level 8 is brighter than 9).
constexpr uint8_t CoverageOfLevel(int v) {
    return v <= 0 ? 0 : v >= 16 ? 255 : v == 8 ? 160 : uint8_t(16 * v);
}

constexpr uint16_t CharacterCode(uint8_t first, uint8_t second) {
    return uint16_t(first * 256 + second);
}
