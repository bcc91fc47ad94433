#include <cstring>

#include "text_fixture.h"

namespace {

// Thirty different kanji and kana, so every cell holds a visible glyph.
const char* kThirty = "春夏秋冬東西南北山川海空花鳥風月雨雪星光あいうえおかきくけこ";

class LayoutTest : public TextTest {};

TEST_F(LayoutTest, PlainTextFillsTwentySixCellsALine) {
    ASSERT_TRUE(CreateGlyphFont(g));
    EXPECT_EQ(Layout(Sjis(kThirty)), 30);
    for (int k = 0; k < 30; ++k) EXPECT_GT(CellInk(Plane(), k).count, 0) << "cell " << k;
    for (int k = 30; k < 52; ++k) EXPECT_EQ(CellInk(Plane(), k).count, 0) << "cell " << k;
}

TEST_F(LayoutTest, LineBreaks) {
    ASSERT_TRUE(CreateGlyphFont(g));
    std::vector<int> firstLineAndOne;
    for (int k = 0; k <= 26; ++k) firstLineAndOne.push_back(k);
    struct Case { const char* text; int cells; std::vector<int> inked; };
    const Case cases[] = {
        // A break at the very start leaves the first line empty.
        {"/r春夏", 28, {26, 27}},
        // A second break at a line start does not move down again.
        {"春/r夏秋/r/r冬", 53, {0, 26, 27, 52}},
        // A break at the start of a later line keeps the line.
        {"春夏秋冬東西南北山川海空花鳥風月雨雪星光あいうえおか/r夏", 27, firstLineAndOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Layout(Sjis(c.text)), c.cells);
        std::vector<int> inked;
        for (int k = 0; k < 104; ++k)
            if (CellInk(Plane(), k).count > 0) inked.push_back(k);
        EXPECT_EQ(inked, c.inked);
    }
}

TEST_F(LayoutTest, ClosingPunctuationHangsAtALineStart) {
    ASSERT_TRUE(CreateGlyphFont(g));
    const std::string line = Sjis("春夏秋冬東西南北山川海空花鳥風月雨雪星光あいうえおか");  // 26 cells
    struct Case { const char* tail; int cells; bool hangs; };
    const Case cases[] = {
        {"。」", 28, false},   // before another full-width sign a full stop stays
        {"）」。", 28, true},  // a closing bracket hangs regardless; 」 then takes cell 26
        {"。春", 27, true},
        {"！春", 27, true},
        {"」」", 28, false},
        {"春。", 28, false},   // not at a line start
        {"）", 26, true},      // the end of the text is not a full-width sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(Layout(line + Sjis(c.tail)), c.cells);
        const Ink hung = InkIn(Plane(), 600 + 20, 0, 100, 24);  // right of the last cell's glyph
        EXPECT_EQ(hung.count > 0, c.hangs);
        // Whatever hangs, the next character takes the line start.
        EXPECT_EQ(CellInk(Plane(), 26).count > 0, c.cells > 26);
    }
}

TEST_F(LayoutTest, FullWidthSpaceIsAnEmptyCellAndBecomesSlashS) {
    ASSERT_TRUE(CreateGlyphFont(g));
    std::string text = Sjis("　");
    EXPECT_EQ(LayoutText(g, text.data(), g.render.TextCoverage.data()), 1);
    EXPECT_EQ(text, "/s");
    EXPECT_EQ(InkIn(Plane(), 0, 0, 720, 113).count, 0);

    text = Sjis("春　夏");
    EXPECT_EQ(LayoutText(g, text.data(), g.render.TextCoverage.data()), 3);
    EXPECT_EQ(text, Sjis("春") + "/s" + Sjis("夏"));
    EXPECT_EQ(CellInk(Plane(), 1).count, 0);
    EXPECT_GT(CellInk(Plane(), 2).count, 0);

    // Right after a control run the space is laid out as a glyph (not rewritten): still blank.
    text = "/w" + Sjis("　夏");
    EXPECT_EQ(LayoutText(g, text.data(), g.render.TextCoverage.data()), 2);
    EXPECT_EQ(text, "/w" + Sjis("　夏"));
    EXPECT_EQ(CellInk(Plane(), 0).count, 0);

    // The const form leaves the caller's text alone.
    const std::string kept = Sjis("　");
    EXPECT_EQ(LayoutText(g, kept.c_str(), g.render.TextCoverage.data()), 1);
    EXPECT_EQ(kept, Sjis("　"));
}

TEST_F(LayoutTest, GlyphPlacementByCharacter) {
    BlockGlyphs& b = UseBlocks(18);
    struct Case { const char* ch; int width; int originY; int x; int y; };
    // Each glyph is laid out in cell 1 (x 24), after a 16-pixel block; y = ascent - origin + f.
    const Case cases[] = {
        {"漢", 16, 16, 24 + 2, 2},        // wide: centred, e = 20 - 16
        {"漢", 8, 16, 24 + 6, 2},         // e = 12 is still wide
        {"漢", 7, 16, 24 + 0, 2},         // e = 13: narrow and not listed, so flush left
        {"漢", 22, 16, 24 - 1, 2},        // wider than the cell: halved towards zero
        {"―", 18, 8, 24 + 1, 10 - 3},    // raised three rows
        {"【", 4, 16, 24 + 16, 2},
        {"ア", 4, 16, 24 + 8, 2},
        {"！", 4, 16, 24 + 8, 2},
        {"（", 4, 16, 24 + 8, 2},
        {"「", 4, 16, 24 + 12, 2},
        {"』", 4, 16, 24 + 3, 2},
        {"・", 4, 16, 24 + 8, 2},
        {"“", 4, 16, 24 + 9, 2},
        {"ｉ", 4, 16, 24 + 9, 2},
        {"１", 4, 16, 24 + 8, 2},
        {"：", 4, 10, 24 + 9, 8 - 2},
        {"、", 4, 4, 24 + 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        const std::string s = Sjis(c.ch);
        b.shapes[CharacterCode(uint8_t(s[0]), uint8_t(s[1]))] = {c.width, 4, c.originY, 16};
        EXPECT_EQ(Layout(Sjis("春") + s), 2);
        const Ink ink = InkIn(Plane(), 0, 0, 720, 24);
        // The first block fills x 2..17; the glyph under test is what lies right of it.
        const Ink glyph = InkIn(Plane(), 18, 0, 100, 24);
        EXPECT_EQ(ink.left, 2);
        EXPECT_EQ(glyph.left, c.x);
        EXPECT_EQ(glyph.right, c.x + c.width - 1);
        EXPECT_EQ(glyph.top, c.y);
        b.shapes.clear();
    }
}

TEST_F(LayoutTest, HangingGlyphGoesPastTheEndOfThePreviousLine) {
    BlockGlyphs& b = UseBlocks(18);
    b.shapes[0x816A] = {4, 4, 16, 16};  // ）: listed, e = 16, then -10
    b.shapes[0x8142] = {4, 4, 16, 16};  // 。: unlisted narrow, e = 0, then -10
    std::string line;
    for (int i = 0; i < 52; ++i) line += Sjis("春");
    struct Case { const char* ch; int x; int line; };
    const Case cases[] = {{"）", 624 + 3, 1}, {"。", 624 - 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        EXPECT_EQ(Layout(line + Sjis(c.ch) + Sjis("春")), 53);
        const Ink ink = InkIn(Plane(), 600 + 18, 24 * c.line, 100, 24);
        EXPECT_EQ(ink.left, c.x);
        EXPECT_EQ(ink.top, 24 * c.line + 2);
        EXPECT_GT(CellInk(Plane(), 52).count, 0);
        EXPECT_EQ(CellInk(Plane(), 53).count, 0);
    }
    // At the very first cell the mark goes to the free columns of line 0, and the next
    // character still starts the text.
    EXPECT_EQ(Layout(Sjis("）春")), 1);
    EXPECT_EQ(InkIn(Plane(), 624, 0, 96, 24).left, 627);
    EXPECT_EQ(CellInk(Plane(), 0).left, 2);
}

TEST_F(LayoutTest, LevelsBecomeCoverageBytes) {
    BlockGlyphs& b = UseBlocks(18);
    GlyphBitmap ramp;
    ramp.blackBoxWidth = 17;
    ramp.blackBoxHeight = 1;
    ramp.originY = 18;
    ramp.pitch = 20;
    ramp.bits.assign(20, 0);
    for (int v = 0; v <= 16; ++v) ramp.bits[v] = uint8_t(v);
    b.raw[0x8ABF] = ramp;  // 漢
    ASSERT_EQ(Layout(Sjis("漢")), 1);
    // e = 3, so the ramp starts at x 1 on row 0.
    const uint8_t expect[17] = {0, 16, 32, 48, 64, 80, 96, 112, 160, 144, 160, 176, 192, 208, 224, 240, 255};
    for (int v = 0; v <= 16; ++v) {
        const size_t off = size_t(1 + v) * 3;
        EXPECT_EQ(Plane()[off], expect[v]) << "level " << v;
        EXPECT_EQ(Plane()[off + 1], expect[v]);
        EXPECT_EQ(Plane()[off + 2], expect[v]);
    }
}

TEST_F(LayoutTest, WaitPointsAndEarlyLineBreaksAreListed) {
    UseBlocks();
    struct Case { const char* text; std::vector<int> waits; std::vector<int> jumps; };
    const Case cases[] = {
        {"春夏秋/w冬/w", {3, 4}, {}},
        {"春夏秋冬東西南北山川/r春夏秋/r春", {}, {10}},  // 29 mod 24 = 5 is not > 6
        {"春夏秋冬東西/r春夏秋冬東西南/r", {}, {33}},          // k 6 is not, k 33 is
        {"/r/w春/s/w", {26, 28}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClearMessageMarks(g);
        Layout(Sjis(c.text));
        EXPECT_EQ(std::vector<int>(g.text.WaitPoints, g.text.WaitPoints + g.text.WaitPointCount), c.waits);
        EXPECT_EQ(std::vector<int>(g.text.LineJumps, g.text.LineJumps + g.text.LineJumpCount), c.jumps);
    }
}

TEST_F(LayoutTest, DamagedAndOverlongTextStaysInsideThePlaneAndLists) {
    UseBlocks();
    BlockGlyphs& b = static_cast<BlockGlyphs&>(*g.text.Font);
    b.fallback = {24, 30, 24, 16};  // taller than a line and reaching above it
    struct Case { std::string text; int cells; };
    std::string many;
    for (int i = 0; i < 12; ++i) many += Sjis("春/w");
    std::string breaks;
    for (int i = 0; i < 8; ++i) breaks += Sjis("春夏秋冬東西南北/r");
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += Sjis("/r春");
    const Case cases[] = {
        {Sjis("春夏") + "\x82", 2},   // a lead byte without its partner ends the text
        {Sjis("春") + "/", 1},         // so does a lone slash
        {"/x/y" + Sjis("春"), 1},      // unknown control letters are ignored
        {"AB", 1},                      // single-byte pairs take one cell
        {"", 0},
        {many, 12},
        {breaks, 26 * 8},
        {deep, 26 * 100 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClearMessageMarks(g);
        EXPECT_EQ(Layout(c.text), c.cells);
        EXPECT_LE(g.text.WaitPointCount, kWaitPointSlots);
        EXPECT_LE(g.text.LineJumpCount, kLineJumpSlots);
    }
    ClearMessageMarks(g);
    Layout(many);
    EXPECT_EQ(g.text.WaitPointCount, kWaitPointSlots);
    EXPECT_EQ(g.text.WaitPoints[9], 10);
}

TEST_F(LayoutTest, WithoutAFontCellsAreStillCounted) {
    g.text.Font.reset();
    EXPECT_EQ(Layout(Sjis("春夏/r秋")), 27);
    EXPECT_EQ(InkIn(Plane(), 0, 0, 720, 113).count, 0);
}

}  // namespace
