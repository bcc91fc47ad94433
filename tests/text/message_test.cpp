/*
 * Drives message typing with a hand-set clock and checks how many cells are shown, when the script
 * may go on and what the history keeps. ShowMessage lays out the text, clears ScriptRun and makes
 * the message text layer the active effect; MessageTypingStep then derives the shown count from
 * the time since the start and sets ScriptRun again at the end. In that layer height is the total
 * of cells, rate the cells shown and width the start time of typed text. A wait point ends the
 * stepping early, and a click or ResumeMessageTyping has to start it again.
 */
#include <cstring>

#include "script/commands.h"
#include "ui/input.h"
#include "text_fixture.h"

namespace {

// Each character is two bytes in Shift-JIS and takes one cell, so n gives n cells and 2n bytes of
// text.
std::string Cells(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Sjis("春");
    return s;
}

// Block glyphs stand in for a real font, so cell counts and timing here do not depend on an
// installed font file.
class MessageTest : public TextTest {
protected:
    void SetUp() override { UseBlocks(); }

    // One frame of the effect update while the text types.
    void Frame(uint32_t advanceMs) {
        // The clock moves before the step, so the step sees the new time. Once typing has stopped
        // or ended the step is skipped and only time passes.
        hp.clock.Advance(advanceMs);
        if (g.render.ActiveEffect == LayerMessageText && (Text().flags & 0x40)) MessageTypingStep(g);
    }
    // False both when the text is complete and when a wait point holds it; ScriptRun tells the two
    // apart, being 1 only after completion.
    bool Typing() const {
        return g.render.ActiveEffect == LayerMessageText && (g.render.Layers[LayerMessageText].flags & 0x40);
    }
};

TEST_F(MessageTest, TypingPaceFollowsTextSpeed) {
    struct Case { int speed; int msPerCell; };
    // Speeds 3 and 9 share 120 ms, so values above 3 type no slower.
    const Case cases[] = {{1, 30}, {2, 60}, {3, 120}, {9, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        g.settings.TextSpeed = uint8_t(c.speed);
        g.script.ScriptRun = 1;
        ShowMessage(g, 255, 255, 255, Cells(20).c_str());
        const uint32_t start = Now();
        EXPECT_EQ(Text().height, 20);
        EXPECT_EQ(Text().rate, 0);
        EXPECT_EQ(g.script.ScriptRun, 0);

        // The count is elapsed time divided by the pace, rounded down: at speed 1, 599 ms gives 19
        // cells and 600 ms gives 20.
        hp.clock.Set(start + 20 * c.msPerCell - 1);
        MessageTypingStep(g);
        EXPECT_EQ(Text().rate, 19);
        hp.clock.Set(start + 20 * c.msPerCell);
        MessageTypingStep(g);
        EXPECT_EQ(Text().rate, 20);  // all cells shown, typing not yet over
        EXPECT_TRUE(Typing());
        // Typing lasts one cell time longer than the text. At speed 1, 629 ms still counts 20 and
        // 630 ms counts 21, which ends it; rate stays capped at 20.
        hp.clock.Set(start + 21 * c.msPerCell - 1);
        MessageTypingStep(g);
        EXPECT_TRUE(Typing());
        EXPECT_EQ(g.script.ScriptRun, 0);
        hp.clock.Set(start + 21 * c.msPerCell);  // the count first exceeds 20
        MessageTypingStep(g);
        EXPECT_FALSE(Typing());
        EXPECT_EQ(Text().flags, 1);
        EXPECT_EQ(Text().rate, 20);
        EXPECT_EQ(g.render.ActiveEffect, 0);
        EXPECT_EQ(g.script.ScriptRun, 1);
    }
}

TEST_F(MessageTest, TypingAtTheFramePaceEndsOnTheFirstUpdateAfterTheLastCell) {
    g.settings.TextSpeed = 2;
    ShowMessage(g, 255, 255, 255, Cells(20).c_str());
    const uint32_t start = Now();
    while (Typing()) {
        Frame(33);
        // From 20 * 60 = 1200 ms all cells are out, yet the effect stays active until 21 * 60 =
        // 1260 ms. With 33 ms frames the first update past that comes at 1287 ms.
        if (Now() - start >= 1200 && Typing()) {
            EXPECT_EQ(Text().rate, 20);
        }
    }
    EXPECT_GE(Now() - start, 1260u);
    EXPECT_LT(Now() - start, 1260u + 33);
}

TEST_F(MessageTest, TextShownAtOnce) {
    struct Case {
        const char* what;
        int speed; uint8_t skip; uint8_t readDisplay; int block; bool read; uint8_t called;
        bool atOnce;
    };
    const Case cases[] = {
        {"speed 0", 0, 0, 1, 100, false, 0, true},
        {"skip mode", 2, 1, 1, 100, false, 0, true},
        {"read, shown at once", 2, 0, 0, 100, true, 0, true},
        {"read, typed anyway", 2, 0, 1, 100, true, 0, false},
        {"unread", 2, 0, 0, 100, false, 0, false},
        {"blocks below 100 carry no marks", 2, 0, 0, 99, true, 0, false},
        {"called script", 2, 0, 0, 5, false, 1, true},
        {"called script, typed anyway", 2, 0, 1, 5, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.settings.TextSpeed = uint8_t(c.speed);
        g.ui.SkipMode = c.skip;
        g.settings.ReadTextDisplay = c.readDisplay;
        g.script.CurrentBlock = c.block;
        g.script.MessageNumber = 7;
        std::memset(g.ui.ReadFlags, 0, sizeof g.ui.ReadFlags);
        // Read marks are kept per message in rows that start at block 100. For block 99 the mark
        // goes into row 0, so a lookup that wrongly fell back to that row would show the text at
        // once and fail the case.
        if (c.read) g.ui.ReadFlags[c.block >= 100 ? c.block - 100 : 0][7] = 1;
        g.script.CallReturn.InCalledScript = c.called;
        ShowMessage(g, 255, 255, 255, Cells(12).c_str());
        EXPECT_EQ(Text().rate, c.atOnce ? 12 : 0);
        EXPECT_EQ(Text().srcX, c.atOnce ? 1 : 6);
        // The clock has not moved since ShowMessage, so Now() is still the start time of typed
        // text.
        EXPECT_EQ(Text().width, c.atOnce ? 0 : int32_t(Now()));
        // Either way the script waits for the effect update, which then lets it go on.
        EXPECT_EQ(g.script.ScriptRun, 0);
        EXPECT_TRUE(Typing());
        if (c.atOnce) {
            Frame(33);
            EXPECT_FALSE(Typing());
            EXPECT_EQ(g.script.ScriptRun, 1);
        }
    }
}

TEST_F(MessageTest, WaitPointStopsTypingUntilAClick) {
    g.settings.TextSpeed = 2;
    g.GameMode = ModeMessage;
    g.ui.SavedMode = ModeGallery;  // stale: the click must come back to the message
    ShowMessage(g, 255, 255, 255, (Cells(10) + "/w" + Cells(10)).c_str());
    const uint32_t start = Now();
    while (Typing()) Frame(33);
    EXPECT_EQ(Text().rate, 10);
    EXPECT_EQ(Text().flags, 1);
    EXPECT_EQ(g.render.ActiveEffect, 0);
    EXPECT_EQ(g.script.ScriptRun, 0);
    EXPECT_EQ(g.ui.ClickCounter, 1);
    EXPECT_EQ(g.GameMode, ModeTransition);
    EXPECT_EQ(g.render.Layers[LayerCursor].flags, 1);  // the click-wait icon
    EXPECT_EQ(g.render.Layers[LayerCursor].param, int32_t(Now()));
    // Ten cells at 60 ms need 600 ms; with 33 ms frames the stop comes at 627 ms.
    EXPECT_GE(Now() - start, 600u);

    hp.clock.Advance(3000);
    ClickAt(g, 300, 200);
    EXPECT_EQ(g.GameMode, ModeMessage);
    EXPECT_EQ(g.render.Layers[LayerCursor].flags, 0);
    EXPECT_TRUE(Typing());
    // The 3000 ms spent waiting count as typing time: 627 + 3000 + 33 = 3660 ms makes 61 cells,
    // more than 20, so one step both fills the text and ends it.
    Frame(33);
    EXPECT_EQ(Text().rate, 20);  // the rest at once: the start time did not move
    EXPECT_FALSE(Typing());
    EXPECT_EQ(g.script.ScriptRun, 1);
}

TEST_F(MessageTest, EachWaitPointStopsOnceInTurn) {
    g.settings.TextSpeed = 1;
    ShowMessage(g, 255, 255, 255, (Cells(4) + "/w" + Cells(4) + "/w" + Cells(4)).c_str());
    std::vector<int> stops;
    // The bound keeps a failure from looping for ever; 12 cells at 30 ms finish after 390 ms,
    // about 39 frames.
    for (int i = 0; i < 200 && g.script.ScriptRun == 0; ++i) {
        Frame(10);
        if (g.GameMode == ModeTransition) {
            stops.push_back(Text().rate);
            // Resuming must also leave ModeTransition, or the next frame would record the same
            // stop again.
            ResumeMessageTyping(g);
        }
    }
    EXPECT_EQ(stops, (std::vector<int>{4, 8}));
    EXPECT_EQ(Text().rate, 12);
}

TEST_F(MessageTest, AWaitPointAtTheFirstCellIsNotHonoured) {
    g.settings.TextSpeed = 1;
    ShowMessage(g, 255, 255, 255, ("/w" + Cells(3)).c_str());
    while (Typing()) Frame(33);
    EXPECT_EQ(g.ui.ClickCounter, 0);
    EXPECT_EQ(g.script.ScriptRun, 1);

    // ...and does not keep the wait points after it from stopping the typing.
    g.script.ScriptRun = 1;
    ShowMessage(g, 255, 255, 255, ("/w" + Cells(3) + "/w" + Cells(3)).c_str());
    while (Typing()) Frame(33);
    // The ignored mark at cell 0 has to be passed over in the list for the one at cell 3 to be
    // reached.
    EXPECT_EQ(Text().rate, 3);
    EXPECT_EQ(g.ui.ClickCounter, 1);
    EXPECT_EQ(g.GameMode, ModeTransition);
    ResumeMessageTyping(g);
    while (Typing()) Frame(33);
    EXPECT_EQ(Text().rate, 6);
    EXPECT_EQ(g.script.ScriptRun, 1);
}

TEST_F(MessageTest, EarlyLineBreakJumpsTheCountOnce) {
    g.settings.TextSpeed = 1;  // 30 ms a cell
    ShowMessage(g, 255, 255, 255, (Cells(10) + "/r" + Cells(3)).c_str());
    const uint32_t start = Now();
    // The break moves the text to cell 26, so the total is 26 + 3 = 29 although only 13 characters
    // are visible.
    ASSERT_EQ(Text().height, 29);
    hp.clock.Set(start + 9 * 30);
    MessageTypingStep(g);
    EXPECT_EQ(Text().rate, 9);
    hp.clock.Set(start + 10 * 30);
    MessageTypingStep(g);
    EXPECT_EQ(Text().rate, 24);  // to the next multiple of 24, never past the next line
    EXPECT_EQ(g.text.LineJumpRead, 1);
    hp.clock.Set(start + 11 * 30);
    MessageTypingStep(g);
    // The jump lasts for one step. The count is taken from the clock again, 330 / 30 = 11, and the
    // entry already read does not apply twice.
    EXPECT_EQ(Text().rate, 11);
}

TEST_F(MessageTest, LongTextShowsThreeLines) {
    ShowMessage(g, 255, 255, 255, Cells(100).c_str());
    // Three lines of 26 cells are the most a message shows: 3 * 26 = 78, and the other 22 cells
    // are left out.
    EXPECT_EQ(Text().height, 78);
    while (Typing()) Frame(500);
    EXPECT_EQ(Text().rate, 78);
}

TEST_F(MessageTest, MessageIsRecordedWithItsColour) {
    ShowMessage(g, 10, 20, 30, Sjis("春　夏").c_str());
    const HistoryEntry& h = g.ui.History[0];
    // The history keeps the text as layout rewrote it, with the full-width space turned into /s.
    EXPECT_STREQ(h.text, (Sjis("春") + "/s" + Sjis("夏")).c_str());
    EXPECT_EQ(h.colour[0], 10);
    EXPECT_EQ(h.colour[1], 20);
    EXPECT_EQ(h.colour[2], 30);
    const auto& colour = g.render.TextColour;
    // The first and last pixels are checked to show that the whole plane is filled, not just the
    // cells in use.
    for (size_t i : {size_t(0), size_t(kTextPlaneBytes - 3)}) {
        EXPECT_EQ(colour[i], 30);  // blue, green, red
        EXPECT_EQ(colour[i + 1], 20);
        EXPECT_EQ(colour[i + 2], 10);
    }
    EXPECT_EQ(Text().level, 255);
    EXPECT_EQ(Text().param, 0);
    EXPECT_EQ(g.render.ActiveEffect, LayerMessageText);
}

TEST_F(MessageTest, OverlongMessageTextIsCutToTheHistoryField) {
    std::string text = Cells(150);  // 300 bytes
    ShowMessage(g, 255, 255, 255, text.c_str());
    // 256 bytes hold 128 whole two-byte characters, so the cut splits none, and 128 cells still
    // exceed the limit of 78.
    EXPECT_EQ(std::strlen(g.ui.History[0].text), 256u);
    EXPECT_EQ(Text().height, 78);
}

TEST_F(MessageTest, AppendedTextContinuesTyping) {
    g.settings.TextSpeed = 2;
    ShowMessage(g, 1, 2, 3, Cells(5).c_str());
    const uint32_t start = Now();
    hp.clock.Set(start + 3 * 60);
    MessageTypingStep(g);
    ASSERT_EQ(Text().rate, 3);
    const uint8_t blue = g.render.TextColour[0];

    // A marker value: the blue byte was 3, so a refill of the colour plane by AppendMessage would
    // overwrite 99 and be noticed.
    g.render.TextColour[0] = 99;  // must be left alone
    AppendMessage(g, Cells(5).c_str());
    EXPECT_EQ(Text().height, 10);
    EXPECT_EQ(Text().rate, 3);
    // Keeping the old start time lets the appended cells follow at the same pace; the end moves
    // from 6 * 60 to 11 * 60 ms.
    EXPECT_EQ(Text().width, int32_t(start));
    EXPECT_EQ(Text().flags, 0x40);
    EXPECT_EQ(g.render.TextColour[0], 99);
    EXPECT_NE(blue, 99);
    EXPECT_STREQ(g.ui.History[0].text, Cells(10).c_str());
    EXPECT_EQ(g.ui.History[0].colour[0], 1);
    hp.clock.Set(start + 10 * 60);
    MessageTypingStep(g);
    EXPECT_EQ(Text().rate, 10);
    hp.clock.Set(start + 11 * 60);
    MessageTypingStep(g);
    EXPECT_EQ(g.script.ScriptRun, 1);
}

TEST_F(MessageTest, AddMessageAfterTheClickContinuesThePreviousMessage) {
    for (int i = 0; i < kHistoryEntries; ++i) {
        std::snprintf(g.ui.History[i].text, sizeof g.ui.History[i].text, "%s%d", Sjis("頁").c_str(), i);
        g.ui.History[i].nameIndex = 100 + i;
    }
    // An empty entry 0 is what makes the command go back to the previous message instead of
    // appending.
    g.ui.History[0] = HistoryEntry{};  // the reader advanced past entry 1
    g.script.MessageNumber = 5;
    CommandLine c;
    std::strcpy(c.strings[0], Sjis("続き").c_str());
    Cmd_AddMessage(g, c);
    EXPECT_EQ(g.script.MessageNumber, 4);
    EXPECT_STREQ(g.ui.History[0].text, (Sjis("頁") + "1" + Sjis("続き")).c_str());
    // The entries slide down by one: old entry 1 (101) becomes 0, old 2 (102) becomes 1, and old
    // 63 (163) becomes 62.
    EXPECT_EQ(g.ui.History[0].nameIndex, 101);
    EXPECT_EQ(g.ui.History[1].nameIndex, 102);
    EXPECT_EQ(g.ui.History[62].nameIndex, 163);
    EXPECT_EQ(g.ui.History[63].nameIndex, 163);  // the last entry keeps its contents

    // With a current message the text is simply appended.
    Cmd_AddMessage(g, c);
    EXPECT_EQ(g.script.MessageNumber, 4);
    EXPECT_STREQ(g.ui.History[0].text, (Sjis("頁") + "1" + Sjis("続き続き")).c_str());
    EXPECT_EQ(g.ui.History[1].nameIndex, 102);

    // Right after a block starts there is no earlier message of it to go back to.
    g.ui.History[0] = HistoryEntry{};
    // With the number at 0 there is nothing to step back to, so it must not be lowered.
    g.script.MessageNumber = 0;
    Cmd_AddMessage(g, c);
    EXPECT_EQ(g.script.MessageNumber, 0);
}

TEST_F(MessageTest, EraseMessage) {
    struct Case { int speed; int32_t flags; int32_t rate; bool waits; };
    const Case cases[] = {{0, 0, 0, false}, {1, 0x20000000, 1593, true}, {2, 0x20000000, 2800, true},
                          {5, 0x20000000, 4500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        ShowMessage(g, 255, 255, 255, Cells(3).c_str());
        // ShowMessage left the text layer active and the script stopped. Both are reset so that
        // the checks below see only what the erase command does.
        g.render.ActiveEffect = 0;
        g.script.ScriptRun = 1;
        hp.clock.Advance(1000);
        // A stale value, so that the check against Now() proves the command sets the start time
        // itself.
        g.render.EffectStartTime = 7;
        CommandLine cmd;
        cmd.ints[0] = c.speed;
        Cmd_EraseMessage(g, cmd);
        EXPECT_EQ(Text().flags, c.flags);
        EXPECT_EQ(g.script.ScriptRun, c.waits ? 0 : 1);
        if (c.waits) {
            EXPECT_EQ(Text().param, c.rate);
            EXPECT_EQ(g.render.EffectStartTime, Now());
            EXPECT_EQ(g.render.ActiveEffect, LayerMessageText);
        } else {
            EXPECT_EQ(Text().level, 0);
            EXPECT_EQ(g.render.ActiveEffect, 0);
        }
    }
}

TEST_F(MessageTest, SetMessageTakesColourAndText) {
    CommandLine c;
    c.ints[0] = 200;
    c.ints[1] = 100;
    c.ints[2] = 50;
    std::strcpy(c.strings[0], Cells(4).c_str());
    Cmd_SetMessage(g, c);
    EXPECT_EQ(Text().height, 4);
    // The command takes red, green, blue, while the plane stores blue first.
    EXPECT_EQ(g.render.TextColour[0], 50);
    EXPECT_EQ(g.render.TextColour[2], 200);
}

}  // namespace
