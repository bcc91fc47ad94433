#include <cstdlib>
#include <fstream>

#include "text_fixture.h"

namespace {

// ADV_FONT set in the developer's environment must not change what these tests see.
class GlyphFontTest : public TextTest {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("ADV_FONT")) saved_ = v, hadEnv_ = true;
        unsetenv("ADV_FONT");
    }
    void TearDown() override {
        if (hadEnv_) setenv("ADV_FONT", saved_.c_str(), 1);
        else unsetenv("ADV_FONT");
    }
    void NoFallbacks() {
        g.text.FontFamilies.clear();
        g.text.FontAnyJapanese = false;
    }
    const GlyphBitmap& Glyph(const char* utf8) {
        const std::string s = Sjis(utf8);
        EXPECT_EQ(RasteriseGlyph(g, CharacterCode(uint8_t(s[0]), uint8_t(s[1]))), 1) << utf8;
        return *g.text.Glyph;
    }

private:
    std::string saved_;
    bool hadEnv_ = false;
};

TEST_F(GlyphFontTest, DefaultFaceGivesSeventeenLevelGlyphs) {
    ASSERT_TRUE(CreateGlyphFont(g));
    EXPECT_NE(g.text.Font->Describe().find("IPAGothic"), std::string::npos) << g.text.Font->Describe();
    EXPECT_GE(g.text.FontAscent, 15);
    EXPECT_LE(g.text.FontAscent, 19);
    EXPECT_TRUE(hp.boxes.shown.empty());

    for (const char* ch : {"漢", "あ", "、", "「", "Ｑ"}) {
        SCOPED_TRACE(ch);
        const GlyphBitmap& gl = Glyph(ch);
        EXPECT_GT(gl.blackBoxWidth, 0);
        EXPECT_LE(gl.blackBoxWidth, 20);
        EXPECT_LE(gl.blackBoxHeight, 21);
        EXPECT_EQ(gl.pitch % 4, 0);
        EXPECT_GE(gl.pitch, gl.blackBoxWidth);
        EXPECT_EQ(gl.bits.size(), size_t(gl.pitch) * gl.blackBoxHeight);
        int top = 0;
        for (uint8_t v : gl.bits) {
            EXPECT_LE(v, 16);
            top = std::max(top, int(v));
        }
        EXPECT_EQ(top, 16);  // solid strokes reach full coverage
        EXPECT_EQ(gl.advanceX, 20);
        // The black box is tight: its first row and column hold ink.
        int firstRow = 0, firstCol = 0;
        for (int x = 0; x < gl.blackBoxWidth; ++x) firstRow += gl.Level(x, 0);
        for (int y = 0; y < gl.blackBoxHeight; ++y) firstCol += gl.Level(0, y);
        EXPECT_GT(firstRow, 0);
        EXPECT_GT(firstCol, 0);
    }
    // The layout's narrow test (wider than 20 - 12 = 8 pixels or not) has to split these.
    EXPECT_GE(Glyph("漢").blackBoxWidth, 8);
    EXPECT_LT(Glyph("、").blackBoxWidth, 8);
    EXPECT_LT(Glyph("」").blackBoxWidth, 8);
    // Opening brackets sit right of centre, closing ones left, as the offset table expects.
    EXPECT_GT(Glyph("「").originX, 10);
    EXPECT_LT(Glyph("」").originX, 10);
    // Baselines: a kanji reaches near the top of the cell, 、 sits on the baseline.
    EXPECT_GE(Glyph("漢").originY, g.text.FontAscent - 2);
    EXPECT_LE(Glyph("、").originY, 6);
}

TEST_F(GlyphFontTest, CodesWithoutAGlyphAreEmpty) {
    ASSERT_TRUE(CreateGlyphFont(g));
    for (uint16_t code : {uint16_t(0x8140) /* full-width space */, uint16_t(0x8540) /* unassigned */,
                          uint16_t(0x4142) /* two single-byte letters */, uint16_t(0xFFFF)}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(RasteriseGlyph(g, code), 1);
        EXPECT_EQ(g.text.Glyph->blackBoxWidth, 0);
        EXPECT_EQ(g.text.Glyph->blackBoxHeight, 0);
        EXPECT_TRUE(g.text.Glyph->bits.empty());
    }
}

TEST_F(GlyphFontTest, CachedGlyphsFillThePlaneWithTheSameBytes) {
    const std::string page = Sjis("「春の海、ひねもす　のたりのたりかな」/r（夏草や）兵どもが夢の跡。/r？！・：―【１ｉ】");
    ASSERT_TRUE(CreateGlyphFont(g));
    std::string error;
    auto uncached = OpenFreeTypeGlyphSource(FindFontFile("IPAGothic"), 0, false, error);
    ASSERT_TRUE(uncached) << error;

    Layout(page);
    Layout(page);  // the second pass comes from the cache
    const std::vector<uint8_t> cached = Plane();
    g.text.Font = std::move(uncached);
    Layout(page);
    EXPECT_EQ(Plane(), cached);
}

TEST_F(GlyphFontTest, NamedFontFileIsTriedFirst) {
    const std::string file = FindFontFile("IPAGothic");
    ASSERT_FALSE(file.empty());
    NoFallbacks();

    g.text.FontFile = file;
    EXPECT_TRUE(CreateGlyphFont(g));
    g.text.FontFile.clear();
    setenv("ADV_FONT", file.c_str(), 1);
    EXPECT_TRUE(CreateGlyphFont(g));
    EXPECT_TRUE(hp.boxes.shown.empty());
}

TEST_F(GlyphFontTest, UnusableNamedFontFallsBackToTheDefaults) {
    const std::string junk = std::string(ADV_BINARY_DIR) + "/not_a_font.ttf";
    std::ofstream(junk) << "this is not a font";
    setenv("ADV_FONT", junk.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CreateGlyphFont(g));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(g.text.Font->Describe().find("IPAGothic"), std::string::npos);
    EXPECT_TRUE(hp.boxes.shown.empty());
    EXPECT_NE(err.find(junk), std::string::npos) << err;  // the reader learns why their font is not used
}

TEST_F(GlyphFontTest, NoUsableFontIsReportedAndNothingBreaks) {
    const std::string junk = std::string(ADV_BINARY_DIR) + "/not_a_font.ttf";
    std::ofstream(junk) << "this is not a font";
    NoFallbacks();
    g.text.FontFamilies = {"NoSuchFamily Adv"};
    g.text.FontFile = junk;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(CreateGlyphFont(g));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no usable font"), std::string::npos) << err;
    EXPECT_NE(err.find("NoSuchFamily Adv"), std::string::npos) << err;
    EXPECT_NE(err.find(junk), std::string::npos) << err;

    ASSERT_EQ(hp.boxes.shown.size(), 1u);
    EXPECT_NE(hp.boxes.shown[0].text.find("NoSuchFamily Adv"), std::string::npos);
    EXPECT_NE(hp.boxes.shown[0].text.find("ADV_FONT"), std::string::npos);
    EXPECT_EQ(g.text.Font, nullptr);

    // The game goes on without text rather than crashing.
    EXPECT_EQ(RasteriseGlyph(g, 0x8ABF), 0);
    ShowMessage(g, 255, 255, 255, Sjis("春夏秋").c_str());
    EXPECT_EQ(g.render.Layers[LayerMessageText].height, 3);
    DestroyGlyphFont(g);
}

}  // namespace

namespace {

// A damaged font (kept among the fuzz seeds) whose outlines span thousands of pixels: drawing
// them took a bitmap of a gigabyte and most of a minute. Such a glyph is left empty.
TEST(GlyphFontDamaged, OutlinesFarLargerThanTheCellDrawNothing) {
    std::string error;
    auto font = OpenFreeTypeGlyphSource(std::string(ADV_SOURCE_DIR) + "/fuzz/seeds/glyph_font/huge_outline.ttf", 0,
                                        false, error);
    ASSERT_TRUE(font) << error;
    for (uint16_t code : {0x82A0, 0x88A0, 0x8260, 0x815C, 0x8140, 0xFFFF}) {
        SCOPED_TRACE(code);
        const GlyphBitmap* g = font->Rasterise(code);
        if (!g) continue;
        EXPECT_LE(g->blackBoxWidth, kGlyphCellHeight * 8);
        EXPECT_LE(g->blackBoxHeight, kGlyphCellHeight * 8);
    }
}

}  // namespace
