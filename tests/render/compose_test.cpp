/*
 * Lights solid rectangles in the renderer's colour, coverage and mask buffers, sets layer records,
 * mode and clock by hand, composes a picture and compares single pixels, rows or lit counts with
 * exact values. Most tests go through Compose(), while the two clipping tests call SheetRect or
 * ItemRect directly and so have to clear ComposeBuffer themselves. Buffers and layers set in a
 * test stay in force for its later cases, so a case changes just the fields it varies. Expected
 * greys come from blend rounding, often through the helpers Masked and Level, which is why a
 * source of 255 shows up as 254 or 253.
 */
#include "render_fixture.h"

namespace {

using Compositor = RenderTest;

// Either flag value, 1 or 2, draws the background, and 0 leaves black. Levels round down: 255 *
// 128 / 256 gives 127 and 255 * 64 / 256 gives 63. The cases also rely on each Compose() starting
// from black, since blending level 128 over the previous 254 would not give 127.
TEST_F(Compositor, BackgroundLevelsAndFlags) {
    Fill(R().BackgroundBuffer, 255);
    struct Case {
        int flags, level;
        uint8_t expect;
    } cases[] = {{0, 255, 0}, {1, 0, 0}, {1, 255, 254}, {1, 128, 127}, {2, 64, 63}};
    for (const Case& c : cases) {
        L(LayerBackground).flags = c.flags;
        L(LayerBackground).level = c.level;
        Compose();
        EXPECT_EQ(c.expect, Out(0, 0)) << c.flags << "/" << c.level;
        EXPECT_EQ(c.expect, Out(639, 479)) << c.flags << "/" << c.level;
    }
}

// A row is blended as a single run of width * 3 bytes, and the blend refuses runs that are not a
// multiple of 8. Width 100 makes 300 bytes and draws nothing; width 104 makes 312 bytes, which is
// 39 * 8, and draws the whole row. Sprite widths in the other tests have to respect this too.
TEST_F(Compositor, SpriteWidthsThatAreNotWholeRunsDrawNothing) {
    Fill(R().CharacterColour[0], 255);
    Fill(R().CharacterAlpha[0], 255);
    for (int width : {100, 104}) {
        L(LayerCharacter0) = {100, 50, 0, 0, width, 20, 255, 1, 1, 0};
        Compose();
        EXPECT_EQ(width == 104 ? 253 : 0, Out(150, 60)) << width;
        EXPECT_EQ(width == 104 ? width : 0, LitCount(60)) << width;
    }
}

TEST_F(Compositor, SpriteRowsStartAtTheTopOfTheSheet) {
    // Only the sheet's rows 0..9 are lit; srcY must not move the source rows.
    FillRect(R().CharacterColour[1], 0, 0, 640, 10, 200);
    Fill(R().CharacterAlpha[1], 255);
    // The fourth field is 300, and sheet rows 300..339 are unlit, so if it did choose the source
    // rows the picture would stay black. The sprite is 40 rows high, but just its first ten rows,
    // 100..109, find lit source.
    L(LayerCharacter1) = {0, 100, 0, 300, 640, 40, 255, 1, 1, 0};
    Compose();
    const std::vector<int> rows = LitRows(10);
    ASSERT_EQ(10u, rows.size());
    EXPECT_EQ(100, rows.front());
    EXPECT_EQ(109, rows.back());
}

// The huge values check that clipping survives sums that do not fit in 32 bits: 2000000000 +
// 2000000000 is past INT32_MAX. In the last case y + h is exactly 0, so the rectangle ends just
// above the picture and must draw nothing.
TEST_F(Compositor, RectanglesAreClippedToThePicture) {
    Fill(R().SystemSheetColour, 255);
    Fill(R().SystemSheetAlpha, 255);
    struct Case {
        int x, y, w, h;
        int litRow, lit;  // pixels lit in that screen row
    } cases[] = {
        {600, 0, 80, 10, 5, 40},      // runs past the right edge: no wrap into the row above
        {-40, 0, 80, 10, 5, 40},      // starts left of the picture
        {0, 470, 640, 40, 479, 640},  // rows below the picture are skipped
        {0, -5, 640, 10, 4, 640},
        {2000000000, 2000000000, 2000000000, 2000000000, 0, 0},
        {-2000000000, -2000000000, 8, 2000000000, 0, 0},
    };
    for (const Case& c : cases) {
        // SheetRect blends onto whatever the buffer already holds, so without this clear the lit
        // pixels of the previous case would be counted again.
        std::memset(R().ComposeBuffer.data(), 0, kFrameBytes);
        SheetRect(R().ComposeBuffer.data(), R().SystemSheetColour.data(), R().SystemSheetAlpha.data(), c.x, c.y, 0, 0,
                  c.w, c.h, 255);
        EXPECT_EQ(c.lit, LitCount(c.litRow)) << c.x << "," << c.y;
        if (c.x == 600) {
            EXPECT_EQ(0, LitCount(11)) << "nothing spilled elsewhere";
        }
    }
    // Source rectangles reaching outside the sheet are cut the same way.
    std::memset(R().ComposeBuffer.data(), 0, kFrameBytes);
    // The source starts at (600, 470) in a 640x480 sheet, which leaves 40 columns and 10 rows of
    // the requested 80x20. Row 5 therefore has 40 lit pixels and row 10 has none.
    SheetRect(R().ComposeBuffer.data(), R().SystemSheetColour.data(), R().SystemSheetAlpha.data(), 0, 0, 600, 470, 80, 20, 255);
    EXPECT_EQ(40, LitCount(5));
    EXPECT_EQ(0, LitCount(10));
}

// For y 100 and height 24, ItemRect fills rows 99..123, which is 25 rows, where SheetRect with the
// same numbers would fill 100..123. Menu overlays checked by their edge rows depend on this
// difference.
TEST_F(Compositor, ItemRectCoversOneRowMoreStartingAbove) {
    Fill(R().SystemSheetColour, 255);
    Fill(R().SystemSheetAlpha, 255);
    std::memset(R().ComposeBuffer.data(), 0, kFrameBytes);
    ItemRect(R().ComposeBuffer.data(), R().SystemSheetColour.data(), R().SystemSheetAlpha.data(), 8, 100, 0, 50, 16,
             24, 255);
    const std::vector<int> rows = LitRows(10);
    ASSERT_EQ(25u, rows.size());
    EXPECT_EQ(99, rows.front());
    EXPECT_EQ(123, rows.back());
}

// Prepares a message text layer whose rate, the number of cells shown, is still 0. Each test
// lights the coverage it needs and then raises rate before composing. The text is grey 200 and its
// shadow grey 90, so the two can be told apart.
class MessageText : public RenderTest {
protected:
    void SetUp() override {
        Fill(R().TextColour, 200);
        L(LayerMessageText) = {0, 0, 1, 0, 0, 78, 255, 0, 1, 0};
        // The shadow's colour comes from the sheet's bottom row at x 608.
        FillRect(R().SystemSheetColour, 608, 479, 32, 1, 90);
    }
};

TEST_F(MessageText, LastColumnOfALineUsesADoubleWidthCell) {
    // Coverage of cell (25, 0) spans plane x 600..647; (24, 0) only 576..599.
    FillPlane(R().TextCoverage, 576, 0, 72, 21, 255);
    // Cells count from 0, so 26 is the smallest count that shows column 25.
    L(LayerMessageText).rate = 26;
    Compose();
    // Column 24 is drawn at 539..562, column 25 at 559..606.
    EXPECT_EQ(0, Out(538, 395));
    EXPECT_NE(0, Out(539, 395));
    // Columns advance by 20 pixels from x 59, so column 25 starts at 559. A normal 24-pixel cell
    // would end at 582; a lit pixel at 606 proves that 48 pixels were copied.
    EXPECT_NE(0, Out(606, 395));
    EXPECT_EQ(0, Out(607, 395));
    EXPECT_EQ(0, Out(560, 411)) << "21 rows a cell";
}

// The shadow needs the setting on and Control up; holding Control suppresses it even when enabled.
// The glyph covers (59..82, 390..410) and the shadow lies one pixel right and down, so (83, 411)
// belongs to the shadow alone.
TEST_F(MessageText, ShadowFollowsTheSettingAndTheControlKey) {
    FillPlane(R().TextCoverage, 0, 0, 24, 21, 255);
    L(LayerMessageText).rate = 1;
    struct Case {
        uint8_t shadow;
        bool ctrl;
        bool shadowDrawn;
    } cases[] = {{1, false, true}, {1, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        g->settings.ShadowEnabled = c.shadow;
        hp.input.keys[static_cast<int>(Key::Control)] = c.ctrl;
        Compose();
        // The shadow's bottom-right pixel sticks out one pixel below and right of the glyph.
        const uint8_t shade = c.shadowDrawn ? Masked(0, 90) : 0;
        EXPECT_EQ(shade, Out(83, 411)) << int(c.shadow) << c.ctrl;
        // Both layers cover this pixel, so it tests their order. The glyph gives 198 with or
        // without a shadow beneath it, whereas a shadow painted afterwards would pull the pixel
        // down to 90.
        EXPECT_EQ(Masked(shade, 200), Out(60, 392)) << "glyph over its shadow";
    }
}

TEST_F(MessageText, OnlyShownCellsAreDrawn) {
    FillPlane(R().TextCoverage, 0, 0, 624, 72, 255);
    L(LayerMessageText).rate = 27;
    Compose();
    EXPECT_NE(0, Out(70, 400));
    EXPECT_NE(0, Out(70, 420)) << "cell 26 starts line 1";
    EXPECT_EQ(0, Out(90, 420)) << "cell 27 is not shown yet";
    L(LayerMessageText).rate = 1000000;  // a damaged count draws what the plane holds, no more
    Compose();
    EXPECT_NE(0, Out(90, 450));
}

// Window, name plate and text disappear together in ModeWindowHidden, while background and
// character stay. The greys follow the stacking: background 40 blends to 39, the character over it
// to 118, and the window over 39 to 248. Text of 10 over 248 lands exactly on 10, because negative
// differences round away from zero and reach the source.
TEST_F(Compositor, HiddenWindowModeKeepsOnlyThePictures) {
    Fill(R().BackgroundBuffer, 40);
    L(LayerBackground) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    Fill(R().CharacterColour[0], 120);
    Fill(R().CharacterAlpha[0], 255);
    L(LayerCharacter0) = {0, 0, 0, 0, 320, 100, 255, 1, 1, 0};
    Fill(R().SystemSheetColour, 250);
    Fill(R().SystemSheetAlpha, 255);
    L(LayerMessageWindow) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    L(LayerNameWindow) = {0, 345, 0, 0, 120, 30, 255, 0, 1, 0};
    Fill(R().TextColour, 10);
    std::memset(R().TextCoverage.data(), 255, kTextPlaneBytes);
    L(LayerMessageText) = {0, 0, 1, 0, 0, 10, 255, 0, 1, 10};
    for (int mode : {ModeMessage, ModeWindowHidden}) {
        g->GameMode = mode;
        Compose();
        const bool hidden = mode == ModeWindowHidden;
        EXPECT_EQ(118, Out(10, 10)) << "character";
        EXPECT_EQ(hidden ? 39 : 248, Out(400, 470)) << "window";
        EXPECT_EQ(hidden ? 39 : 248, Out(10, 350)) << "name plate";
        EXPECT_EQ(hidden ? 39 : 10, Out(70, 395)) << "text";
    }
}

// Digits are placed 14 pixels apart although each glyph is 16 wide, so neighbours overlap by two
// pixels. The probes at x 100, 121 and 135 avoid the overlaps. Leading zeros are left blank, but
// zeros inside a number are drawn: 100 shows 1, 0, 0 and 7 shows a single digit in the ones place.
TEST_F(Compositor, ValueDigits) {
    // Digit d of the glyph strip is a 16x8 block of grey 10 + 20 d at sheet (16 d, 0).
    for (int d = 0; d < 10; ++d) FillRect(R().SystemSheetColour, 16 * d, 0, 16, 8, uint8_t(10 + 20 * d));
    Fill(R().SystemSheetAlpha, 255);
    L(LayerMenu).flags = 1;
    g->GameMode = ModeMenu;
    ValueItemRecord& v = g->ui.ValueItem[3];
    v = {};
    v.x = 100, v.y = 200, v.width = 16, v.height = 8, v.state = 2;
    struct Case {
        int value;
        int hundredsAt100, tensAt114, onesAt128;  // expected glyph values (0 = nothing)
    } cases[] = {{7, 0, 0, 7}, {42, 0, 4, 2}, {100, 1, 0, 0}, {999, 9, 9, 9}};
    for (const Case& c : cases) {
        v.value = c.value;
        Compose();
        // Digit 0 blends to 8, not 0, so a drawn zero can be told from an empty position.
        auto grey = [](int d) { return Masked(0, 10 + 20 * d); };
        EXPECT_EQ(c.hundredsAt100 ? grey(c.hundredsAt100) : (c.value >= 100 ? grey(0) : 0), Out(100, 204)) << c.value;
        EXPECT_EQ(c.value >= 10 ? grey(c.tensAt114) : 0, Out(121, 204)) << c.value;
        EXPECT_EQ(grey(c.onesAt128), Out(135, 204)) << c.value;
    }
}

TEST_F(Compositor, MessageWindowStripVoiceIconAndSkipOverlay) {
    FillRect(R().SystemSheetColour, 0, 380, 640, 100, 100);
    FillRect(R().SystemSheetColour, 28, 166, 80, 24, 150);   // strip, style 1
    FillRect(R().SystemSheetColour, 208, 166, 24, 24, 220);  // voice icon
    FillRect(R().SystemSheetColour, 136, 166, 24, 24, 60);   // skip highlight
    Fill(R().SystemSheetAlpha, 255);
    // The level starts at 0 on purpose: Compose() has to copy the message window's level into this
    // record before drawing, and the loop checks the copy.
    L(LayerWindowButtons) = {552, 353, 28, 166, 80, 24, 0, 1, 1, 0};
    L(LayerSkipIndicator) = {552, 353, 136, 166, 24, 24, 255, 0, 1, 0};
    // The strip sits above the window, over black.
    const uint8_t w = 0, w2 = 0;
    // In numbers the three rows are 148, 148, 60, then 148, 218, 60, then 74, 218, 74. The voice
    // icon needs a nonzero voiceEntry in History[0] and is blended at full level even when the
    // window is at 128. The skip overlay vanishes there, leaving the bare strip.
    struct Case {
        int windowLevel;
        int voice;
        uint8_t strip, voiceIcon, skip;
    } cases[] = {
        {255, 0, Masked(w, 150), Masked(w, 150), Masked(Masked(w, 150), 60)},
        {255, 5, Masked(w, 150), Masked(Masked(w, 150), 220), Masked(Masked(w, 150), 60)},
        // the strip follows the window; the overlay shows only at full level
        {128, 5, Masked(w2, 150, 255, 128), Masked(Masked(w2, 150, 255, 128), 220), Masked(w2, 150, 255, 128)},
    };
    for (const Case& c : cases) {
        L(LayerMessageWindow) = {0, 0, 0, 0, 0, 0, c.windowLevel, 0, 1, 0};
        g->ui.History[0].voiceEntry = c.voice;
        Compose();
        EXPECT_EQ(c.windowLevel, L(LayerWindowButtons).level);
        EXPECT_EQ(c.strip, Out(620, 360)) << c.windowLevel;
        EXPECT_EQ(c.voiceIcon, Out(590, 360)) << c.voice;
        EXPECT_EQ(c.skip, Out(560, 360)) << c.windowLevel;
    }
}

TEST_F(Compositor, ClickWaitIconAnimatesFromItsStartTime) {
    for (int f = 0; f < 4; ++f) FillRect(R().SystemSheetColour, 24 * f, 350, 24, 24, uint8_t(50 + 50 * f));
    Fill(R().SystemSheetAlpha, 255);
    L(LayerMessageWindow).flags = 1;
    const uint32_t start = g->Now();
    // The eighth field, param, carries the start time, and the frame shown depends on the time
    // elapsed since then, not on how many pictures were composed.
    L(LayerCursor) = {0, 0, 0, 0, 0, 24, 0, int32_t(start), 1, 0};
    for (uint32_t dt : {0u, 99u, 100u, 250u, 399u, 400u}) {
        hp.clock.Set(start + dt);
        Compose();
        // Each of the four frames lasts 100 ms and then the cycle restarts: 99 still shows frame 0
        // (grey 50), 250 shows frame 2 (grey 150), and 400 is back at frame 0.
        EXPECT_EQ(Masked(0, 50 + 50 * ((dt / 100) % 4)), Out(610, 450)) << dt;
    }
    g->GameMode = ModeTransition;  // typing held at a wait point
    Compose();
    EXPECT_NE(0, Out(610, 450));
    g->GameMode = ModeBacklog;  // not a message mode: no icon
    Compose();
    EXPECT_EQ(0, Out(610, 450));
}

// The icon travels right from x 128 and stops at 616, where its 24 pixels end on the last column,
// 639. At step 10, 500 ms moves it 50 pixels to 178, and 60000 ms would overshoot and is held at
// 616. A step of 0 or state 2 puts it at the end position at once.
TEST_F(Compositor, ChoiceTimeLimitIcon) {
    FillRect(R().SystemSheetColour, 96, 350, 240, 24, 200);
    Fill(R().SystemSheetAlpha, 255);
    ChoiceTimerRecord& t = g->script.ChoiceTimer;
    const uint32_t start = g->Now();
    struct Case {
        int state, step;
        uint32_t elapsed;
        int x;  // left edge of the icon
    } cases[] = {{1, 10, 0, 128}, {1, 10, 500, 178}, {1, 10, 60000, 616}, {1, 0, 100, 616}, {2, 3, 0, 616}};
    for (const Case& c : cases) {
        t = {start, 4880, c.step, c.state};
        hp.clock.Set(start + c.elapsed);
        Compose();
        EXPECT_EQ(0, Out(c.x - 1, 360)) << c.elapsed;
        EXPECT_NE(0, Out(c.x, 360)) << c.elapsed;
        EXPECT_NE(0, Out(std::min(c.x + 23, 639), 360)) << c.elapsed;
    }
}

// The cover blends NextBackgroundBuffer over the finished picture, window included. At level 128
// the window's 248 goes halfway to 100, giving 174, and black becomes 50. With param 1 the blend
// goes through MaskBuffer, so pixels without coverage keep the window's 248.
TEST_F(Compositor, ScreenCoverIsDrawnOverEverything) {
    Fill(R().SystemSheetColour, 250);
    Fill(R().SystemSheetAlpha, 255);
    L(LayerMessageWindow) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    Fill(R().NextBackgroundBuffer, 100);
    L(LayerScreenFade) = {0, 0, 0, 0, 0, 0, 128, 0, 1, 0};
    const uint8_t window = Masked(0, 250);
    Compose();
    EXPECT_EQ(Level(window, 100, 128), Out(300, 450));
    EXPECT_EQ(Level(0, 100, 128), Out(300, 50));
    // Through the mask only where it has coverage.
    L(LayerScreenFade).param = 1;
    FillRect(R().MaskBuffer, 0, 380, 320, 100, 255);
    Compose();
    EXPECT_EQ(Masked(window, 100, 255, 128), Out(100, 450));
    EXPECT_EQ(window, Out(400, 450));
}

TEST_F(Compositor, ExtrasMenuMarksLockedItemsOnly) {
    FillRect(R().SystemSheetColour, 0, 0, 640, 100, 180);
    Fill(R().SystemSheetAlpha, 255);
    g->GameMode = ModeExtraMenu;
    for (int k = 0; k < 2; ++k) {
        MenuItemRecord& m = g->ui.MenuItem[k];
        m = {};
        m.x = 100 + 200 * k, m.y = 100, m.width = 64, m.height = 20, m.hlX = 0, m.hlY = 10, m.state = 2, m.param = 40 + k;
    }
    // Each item's param is its index into OmakeFlags. Items 0 and 1 use 40 and 41, so setting
    // entry 41 unlocks the second item alone.
    g->script.OmakeFlags[41] = 1;
    Compose();
    EXPECT_NE(0, Out(120, 110)) << "locked item 0 gets its overlay";
    EXPECT_EQ(0, Out(320, 110)) << "unlocked item 1 does not";
}

TEST_F(Compositor, LoadMenuShowsThePreviewOfTheHoveredSlot) {
    // Preview 5 is column 1 of the second band from the bottom of the thumbnail sheet.
    std::vector<uint8_t>& t = R().ThumbnailSheet;
    // Previews are 160x120, four to a band, so number 5 is band 1, column 1. The sheet is indexed
    // here directly in memory order, where the bottom row comes first, which makes that band rows
    // 120..239.
    for (int row = 120; row < 240; ++row)
        for (int x = 160; x < 320; ++x) std::memset(&t[(size_t(row) * 640 + x) * 3], 77, 3);
    Fill(R().ThumbnailAlpha, 255);
    L(LayerMenu).flags = 1;
    g->GameMode = ModeLoadMenu;
    L(LayerCursor) = {0, 0, 0, 0, 8, 1, 255, 0, 1, 5};
    Compose();
    // The preview appears at its own size in (430..589, 120..239); the checks take its first and
    // last pixel and the one just past its right edge.
    EXPECT_EQ(Masked(0, 77), Out(430, 120));
    EXPECT_EQ(Masked(0, 77), Out(589, 239));
    EXPECT_EQ(0, Out(590, 239));
    L(LayerCursor).rate = 15;  // item 14 is not a slot: no preview
    Compose();
    EXPECT_EQ(0, Out(430, 120));
}

TEST_F(Compositor, LoadMenuDrawsTheLabelOfEverySlot) {
    // Labels are 24-row lines of MaskBuffer read as a 720-pixel plane; the last slot's label lies
    // far below the end of a message text plane.
    Fill(R().MaskBuffer, 0);
    for (int k = 0; k < 14; ++k) FillPlane(R().MaskBuffer, 0, 24 * k, 240, 21, 255);
    // Just one row of label colour is lit, yet the top and bottom rows of every label must show
    // it: the same colour row serves all 21 rows.
    FillRect(R().SystemSheetColour, 400, 21, 240, 1, 180);
    L(LayerMenu).flags = 1;
    g->GameMode = ModeLoadMenu;
    for (int k = 0; k < 14; ++k) {
        // Two alternating x positions and a 30-row step keep the labels from overlapping, so a
        // label drawn at another slot's position would be noticed.
        g->ui.MenuItem[k].x = 8 + 40 * (k % 2);
        g->ui.MenuItem[k].y = 10 + 30 * k;
    }
    Compose();
    for (int k = 0; k < 14; ++k) {
        const int x = 8 + 40 * (k % 2), y = 10 + 30 * k;
        EXPECT_EQ(Masked(0, 180), Out(x, y - 1)) << "label " << k << " top row";
        EXPECT_EQ(Masked(0, 180), Out(x + 239, y + 19)) << "label " << k << " bottom row";
        EXPECT_EQ(0, Out(x, y + 20)) << "label " << k << " has 21 rows";
    }
}

class Shake : public RenderTest {
protected:
    void SetUp() override {
        // A white square at (100..139, 100..139) on black.
        Fill(R().BackgroundBuffer, 0);
        FillRect(R().BackgroundBuffer, 100, 100, 40, 40, 255);
        L(LayerBackground) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    }
    // Top-left corner of the white square in the composed picture, or (-1, -1).
    std::pair<int, int> Corner() {
        // 254 is what white becomes after the background blend at level 255; searching for 255
        // would find nothing.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (Out(x, y) == 254) return {x, y};
        return {-1, -1};
    }
};

// The layer's x is the amplitude, and its rate counts composed frames and selects the phase.
// Amplitude 8 runs +8, 0, -8, 0, while 16 runs +16, 0, -16 and is back at +16 on the fourth frame.
TEST_F(Shake, VerticalAndHorizontalPhases) {
    struct Case {
        int flags, amp;
        std::pair<int, int> byFrame[4];
    } cases[] = {
        {0x1000000, 8, {{100, 108}, {100, 100}, {100, 92}, {100, 100}}},
        {0x2000000, 4, {{104, 100}, {100, 100}, {96, 100}, {100, 100}}},
        // Large amplitudes cycle in three phases.
        {0x1000000, 16, {{100, 116}, {100, 100}, {100, 84}, {100, 116}}},
    };
    for (const Case& c : cases) {
        // Rewriting the whole record also resets rate to 0, so every case starts at its first
        // phase.
        L(LayerShake) = {c.amp, 500, 0, 0, 0, 0, 0, 0, c.flags, 0};
        for (int k = 0; k < 4; ++k) {
            Compose();
            EXPECT_EQ(c.byFrame[k], Corner()) << std::hex << c.flags << " frame " << k;
        }
        EXPECT_EQ(4, L(LayerShake).rate);
    }
}

TEST_F(Shake, DiagonalNeverRepeatsADirection) {
    L(LayerShake) = {8, 500, 0, 0, 0, 0, 0, 0, 0x4000000, 0};
    std::pair<int, int> last{-1, -1};
    for (int k = 0; k < 12; ++k) {
        Compose();
        const auto c = Corner();
        EXPECT_EQ(8, std::abs(c.first - 100));
        EXPECT_EQ(8, std::abs(c.second - 100));
        // Just the previous frame is compared: a corner may come back later, but two frames in a
        // row must differ or the shake would seem to stall.
        EXPECT_NE(last, c) << k;
        last = c;
    }
    // A shift of 600 rows exceeds the picture's height of 480, so the square must be gone rather
    // than wrapped round or read from outside the buffer.
    L(LayerShake).x = 600;  // nothing is left to show
    Compose();
    EXPECT_EQ(std::make_pair(-1, -1), Corner());
}

// The inversion works on the composed picture: black becomes 255, and the square, already blended
// to 254, becomes 1. Unlike the moving shakes, this one leaves rate at 0.
TEST_F(Shake, NegativeInvertsAndKeepsItsCounter) {
    L(LayerShake) = {0, 500, 0, 0, 0, 0, 0, 0, 0x8000000, 0};
    Compose();
    EXPECT_EQ(255, Out(0, 0));
    EXPECT_EQ(1, Out(110, 110));
    EXPECT_EQ(0, L(LayerShake).rate);
}

TEST_F(Shake, LeavesTheMaskAlone) {
    // A wipe in progress keeps its mask while the screen shakes.
    R().MaskBuffer[PixelOffset(5, 5)] = 255;
    L(LayerShake) = {8, 500, 0, 0, 0, 0, 0, 0, 0x1000000, 0};
    Compose();
    EXPECT_EQ(255, R().MaskBuffer[PixelOffset(5, 5)]);
    // This point lies inside the white square, so a nonzero value would mean that the shake had
    // used the mask as scratch space for the picture.
    EXPECT_EQ(0, R().MaskBuffer[PixelOffset(110, 110)]);
}

}  // namespace
