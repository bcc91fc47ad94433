/*
 * Plays mouse clicks, key presses and menu commands into a game on a headless platform and checks
 * the modes, counters, script position and picture buffers they leave behind. A test puts the game
 * into a mode by writing its state directly, sends input through ClickAt, RightClick, KeyboardPass
 * or RunCommand, and reads the same state back. Time moves only when a test moves the platform's
 * clock, so key repeats and choice limits come out the same on each run. Message boxes take
 * answers queued beforehand, so an answer has to be in place before the input that opens the box.
 * Tests that need picture archives or a readme get a directory of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <algorithm>
#include <string>

#include "archive/format/rle.h"
#include "archive/format/writers.h"
#include "platform/headless/headless.h"
#include "render/render.h"
#include "script/choice.h"
#include "script/commands.h"
#include "shell/game.h"
#include "ui/input.h"
#include "ui/menu_state.h"

namespace {

// Tables of cases call SetUp again inside a test to start each case with a new game and platform.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { MakeGame(std::filesystem::temp_directory_path()); }

    // The old game goes first, because it was built on the platform that the next line replaces.
    void MakeGame(const std::filesystem::path& gameDir) {
        g.reset();
        plat = std::make_unique<HeadlessPlatform>(gameDir);
        g = std::make_unique<Game>(plat->platform);
        StartRenderer(*g);  // a headless platform: buffers only, no thread
        g->RenderEnabled = 1;
    }

    // Puts the strip at the position the clicks below aim at. Style 1 starts 28 pixels into its
    // source picture, other styles at 0.
    void ShowButtons(int style) {
        auto& strip = g->render.Layers[LayerWindowButtons];
        strip.flags = 1;
        strip.param = style;
        strip.srcY = 166;
        strip.srcX = style == 1 ? 28 : 0;
    }

    // A page that waits for `clicks` clicks, as "MoveAll" leaves it.
    void PageComplete(int mode = ModeMessage, int clicks = 1) {
        g->GameMode = mode;
        g->ui.ClickCounter = clicks;
        g->script.ScriptRun = 0;
        // Entry 0 of the history is the page on screen; advancing moves it to entry 1.
        std::strcpy(g->ui.History[0].text, "current");
    }

    // The position goes back to the start, so a choice counts its section marks from the first
    // one.
    void SetScenario(const std::string& text) {
        g->script.ScenarioBuffer.assign(text.begin(), text.end());
        g->script.ScriptPosition = 0;
    }

    // Each frame handles the keys first and then moves the clock 33 ms, so the first pass runs at
    // the current time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            KeyboardPass(*g);
            plat->clock.Advance(33);
        }
    }

    // Members are destroyed in reverse order, so the game goes before the platform it uses.
    std::unique_ptr<HeadlessPlatform> plat;
    std::unique_ptr<Game> g;
};

TEST_F(InputTest, PageCompleteClicksOnTheButtonRowBordersAndBeyond) {
    // The skip button spans x 552..576 inclusive; next to it a click simply advances the page.
    struct Case { int style, x, y; bool togglesSkip, advances; };
    // The rows pair the last pixel inside with the first outside: x 552 and 576 hit while 551 and
    // 577 miss, y 353 and 377 hit while 352 and 378 miss.
    const Case cases[] = {
        {1, 552, 360, true, false}, {1, 576, 360, true, false}, {1, 551, 360, false, true},
        {1, 577, 360, false, true}, {1, 552, 353, true, false},  {1, 552, 377, true, false},
        {1, 552, 352, false, true}, {1, 552, 378, false, true},
        // Style 1 has no next-scene button: (530, 360) is plain window.
        {1, 530, 360, false, true},
    };
    for (const Case& c : cases) {
        // A new game for each case, otherwise the skip mode switched on by one case would carry
        // into the next.
        SetUp();
        ShowButtons(c.style);
        PageComplete();
        ClickAt(*g, c.x, c.y);
        EXPECT_EQ(g->ui.SkipMode, c.togglesSkip ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(g->script.ScriptRun, c.advances ? 1 : 0) << c.x << "," << c.y;
        // A click on the button leaves the page waiting with its count of 1; a click beside it
        // uses the count up.
        EXPECT_EQ(g->ui.ClickCounter, c.advances ? 0 : 1) << c.x << "," << c.y;
    }
}

TEST_F(InputTest, AdvancingAPageMarksItReadAndShiftsTheHistory) {
    PageComplete();
    // Read marks are stored from block 100 on, so block 120 and message 5 land in
    // ReadFlags[20][5].
    g->script.CurrentBlock = 120;
    g->script.MessageNumber = 5;
    std::strcpy(g->ui.History[1].text, "older");
    // Fills the last entry, so the shift has one to drop.
    std::strcpy(g->ui.History[63].text, "oldest");
    g->render.Layers[LayerCursor].flags = 1;
    ClickAt(*g, 100, 100);
    EXPECT_EQ(g->ui.ReadFlags[20][5], 1);
    EXPECT_EQ(g->script.MessageNumber, 6);
    EXPECT_STREQ(g->ui.History[1].text, "current");
    EXPECT_STREQ(g->ui.History[2].text, "older");
    EXPECT_EQ(g->ui.History[0].text[0], 0);
    EXPECT_EQ(g->render.Layers[LayerCursor].flags, 0);
    EXPECT_EQ(g->script.ScriptRun, 1);

    // Blocks below 100 carry no marks; blocks beyond the table do not write outside it.
    for (int block : {99, 356, 5000}) {
        // Less 100, these blocks would give rows -1, 256 and 4900. None of them may be used as an
        // index, yet the page must still advance.
        PageComplete();
        g->script.CurrentBlock = block;
        g->script.MessageNumber = 0;
        ClickAt(*g, 100, 100);
        EXPECT_EQ(g->script.ScriptRun, 1);
    }
}

TEST_F(InputTest, ButtonsOnACompletePage) {
    // Style 2 is needed here because it has the next-scene button, which style 1 lacks.
    ShowButtons(2);
    PageComplete();
    // Voice button without a voice: nothing at all.
    ClickAt(*g, 590, 360);
    EXPECT_EQ(g->ui.ClickCounter, 1);
    EXPECT_EQ(g->script.ScriptRun, 0);
    // Hide button: the window hides and the page keeps waiting; any click brings it back.
    ClickAt(*g, 620, 360);
    EXPECT_EQ(g->GameMode, ModeWindowHidden);
    // The mode to return to is kept here while the window is hidden; the click that brings it back
    // is not counted against the page.
    EXPECT_EQ(g->ui.SavedMode, ModeMessage);
    ClickAt(*g, 100, 100);
    EXPECT_EQ(g->GameMode, ModeMessage);
    EXPECT_EQ(g->ui.ClickCounter, 1);
    // Next scene, cancelled: nothing changes.
    plat->boxes.QueueAnswer(AnswerCancel);
    ClickAt(*g, 530, 360);
    ASSERT_EQ(plat->boxes.shown.size(), 1u);
    // The box has to appear before anything changes, so that cancelling leaves the mode and
    // rendering as they were.
    EXPECT_EQ(plat->boxes.shown[0].text, "次のシーンへ");
    EXPECT_EQ(plat->boxes.shown[0].caption, "確認");
    EXPECT_EQ(g->GameMode, ModeMessage);
    EXPECT_EQ(g->RenderEnabled, 1);
}

TEST_F(InputTest, HideButtonWhileTypingDoesNotHide) {
    ShowButtons(1);
    g->GameMode = ModeMessage;
    g->ui.ClickCounter = 0;  // still typing
    // The same spot hides the window once the page is complete, so only the click counter of 0
    // makes the difference.
    ClickAt(*g, 620, 360);
    EXPECT_EQ(g->GameMode, ModeMessage);
}

TEST_F(InputTest, RightClickWithSkipOnOnlyStopsSkipAndAuto) {
    PageComplete();
    g->ui.SkipMode = 1;
    g->ui.AutoMode = 1;
    // The first right click is used up by stopping both modes. Only the second hides the window,
    // and the third shows it again.
    RightClick(*g);
    EXPECT_EQ(g->ui.SkipMode, 0);
    EXPECT_EQ(g->ui.AutoMode, 0);
    EXPECT_EQ(g->GameMode, ModeMessage);
    RightClick(*g);
    EXPECT_EQ(g->GameMode, ModeWindowHidden);
    RightClick(*g);
    EXPECT_EQ(g->GameMode, ModeMessage);
}

TEST_F(InputTest, ChoiceRowsAreStrictOnEveryEdge) {
    struct Case { int mode, x, y, row; };
    // The first row takes y 389 to 411 and x 60 to 586; the pixels just beyond, 388, 412, 59 and
    // 587, choose nothing. The point at y 445 is a third row only in the modes with three choices.
    const Case cases[] = {
        {ModeChoice2, 300, 388, -1}, {ModeChoice2, 300, 412, -1}, {ModeChoice2, 300, 389, 0},
        {ModeChoice2, 300, 411, 0},  {ModeChoice2, 59, 400, -1},  {ModeChoice2, 60, 400, 0},
        {ModeChoice2, 586, 400, 0},  {ModeChoice2, 587, 400, -1}, {ModeChoice2, 300, 420, 1},
        {ModeChoice2, 300, 445, -1},  // no third row with two choices
        {ModeChoice3, 300, 445, 2},  {ModeChoice2B, 300, 445, -1}, {ModeChoice3B, 300, 445, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        SetScenario("#zero#one#two#out");
        g->GameMode = c.mode;
        ClickAt(*g, c.x, c.y);
        const bool chose = c.row >= 0;
        EXPECT_EQ(g->script.ScriptRun, chose ? 1 : 0) << c.mode << " " << c.x << "," << c.y;
        if (!chose) {
            EXPECT_EQ(g->GameMode, c.mode);
            continue;
        }
        // The plain choice modes go back to ModeMessage and the B modes to ModeMessageB.
        const int back = (c.mode == ModeChoice2 || c.mode == ModeChoice3) ? ModeMessage : ModeMessageB;
        EXPECT_EQ(g->GameMode, back);
        // Row k continues after the (k+1)-th section mark.
        const std::string rest(g->script.ScenarioBuffer.begin() + g->script.ScriptPosition,
                               g->script.ScenarioBuffer.end());
        // Row 1 passes two marks, the ones before "zero" and "one", which leaves "one#two#out".
        const char* expect[] = {"zero#one#two#out", "one#two#out", "two#out"};
        EXPECT_EQ(rest, expect[c.row]) << c.mode << " " << c.x << "," << c.y;
    }
}

TEST_F(InputTest, ChoosingRestoresTheButtonStripAndClearsTheTimer) {
    SetScenario("#a#b");
    ShowButtons(1);
    // Any value other than 28 would do; it shows that choosing writes the source position of style
    // 1 back.
    g->render.Layers[LayerWindowButtons].srcX = 268;
    g->GameMode = ModeChoice2;
    // A timer left running would go on to time out a choice that has already been made.
    g->script.ChoiceTimer.state = 1;
    ClickAt(*g, 300, 400);
    EXPECT_EQ(g->render.Layers[LayerWindowButtons].srcX, 28);
    EXPECT_EQ(g->script.ChoiceTimer.state, 0);
}

TEST_F(InputTest, EnterRepeatsEveryEightFramesInMessagesAndOncePerPressElsewhere) {
    PageComplete(ModeMessage, 100);
    // With the repeat counter at 0 the first frame acts at once.
    g->ui.EnterRepeat = 0;
    plat->input.keys[int(Key::Return)] = true;
    Frames(17);
    EXPECT_EQ(g->ui.ClickCounter, 97);  // frames 1, 9 and 17

    SetUp();
    g->GameMode = ModeClickWait;
    g->ui.ClickCounter = 100;
    g->ui.EnterRepeat = 0;
    // Outside messages a press needs this flag and clears it, so holding the key does nothing more
    // until it is set again.
    g->ui.KeyUpSeen = 1;
    plat->input.keys[int(Key::Return)] = true;
    // At one click every eight frames this would have been five clicks, on frames 1, 9, 17, 25 and
    // 33; here it is one.
    Frames(40);
    EXPECT_EQ(g->ui.ClickCounter, 99);
    EXPECT_EQ(g->ui.KeyUpSeen, 0);
    // A key release lets the next press act.
    g->ui.KeyUpSeen = 1;
    Frames(9);
    EXPECT_EQ(g->ui.ClickCounter, 98);
}

TEST_F(InputTest, ControlSkipsOnlyReadMessagesOfTrackedBlocks) {
    g->settings.SkipReadOnly = 1;
    plat->input.keys[int(Key::Control)] = true;
    struct Case { int block; bool read; bool called; bool clicks; };
    // In order: a read message is skipped, an unread one is not, an unread one inside a called
    // script is, and so is one in block 99, for which no marks are kept.
    const Case cases[] = {
        {120, true, false, true}, {120, false, false, false}, {120, false, true, true}, {99, false, false, true},
    };
    for (const Case& c : cases) {
        PageComplete(ModeMessage, 5);
        g->script.CurrentBlock = c.block;
        g->script.MessageNumber = 3;
        // Block 99 has no row of marks and would give index -1.
        if (c.block >= 100) g->ui.ReadFlags[c.block - 100][3] = c.read ? 1 : 0;
        g->script.CallReturn.InCalledScript = c.called ? 1 : 0;
        KeyboardPass(*g);
        EXPECT_EQ(g->ui.ClickCounter, c.clicks ? 4 : 5) << c.block << " " << c.read << " " << c.called;
    }
    // With the setting off, an unread message is skipped as well.
    g->settings.SkipReadOnly = 0;
    PageComplete(ModeMessage, 5);
    g->script.CurrentBlock = 120;
    g->ui.ReadFlags[20][3] = 0;
    g->script.CallReturn.InCalledScript = 0;
    KeyboardPass(*g);
    EXPECT_EQ(g->ui.ClickCounter, 4);
}

TEST_F(InputTest, ArrowKeysStepTheChoiceCursorAndMoveThePointer) {
    g->GameMode = ModeChoice3;
    g->ui.ChoiceCursor = -1;
    // Two passes per press: the first acts, and the second, with the key up, arms the next press.
    auto press = [&](Key k) {
        plat->input.keys[int(k)] = true;
        KeyboardPass(*g);
        plat->input.keys[int(k)] = false;
        KeyboardPass(*g);  // all keys up: the next press may act
    };
    // With no row marked (-1) the first Down lands on row 1, not row 0. The pointer follows at y
    // 400 + 24 * row, here 424.
    press(Key::Down);
    EXPECT_EQ(g->ui.ChoiceCursor, 1);
    EXPECT_EQ(g->ui.PointerY, 424);
    EXPECT_EQ(plat->input.pointerY, 424);
    // Two more presses from row 1 end on row 2, so the cursor stops at the last row instead of
    // wrapping to the first.
    press(Key::Down);
    press(Key::Down);
    EXPECT_EQ(g->ui.ChoiceCursor, 2);
    EXPECT_EQ(g->ui.PointerY, 448);
    // Three presses from row 2 would pass row 0, where the cursor stops.
    press(Key::Up);
    press(Key::Up);
    press(Key::Up);
    EXPECT_EQ(g->ui.ChoiceCursor, 0);
    EXPECT_EQ(g->ui.PointerX, 264);
    EXPECT_EQ(g->ui.PointerY, 400);
    // A held key acts once.
    plat->input.keys[int(Key::Down)] = true;
    Frames(5);
    EXPECT_EQ(g->ui.ChoiceCursor, 1);
}

TEST_F(InputTest, HistoryBackStopsAtTheOldestEntryAndForwardOutsideDoesNothing) {
    PageComplete();
    g->render.Layers[LayerMessageText].flags = 1;
    // Each entry needs text, so that stepping back ends at the end of the table and not at an
    // empty page.
    for (int i = 1; i < kHistoryEntries; ++i) std::snprintf(g->ui.History[i].text, 16, "m%d", i);
    // Going forward is refused when the history is not open.
    EXPECT_FALSE(RunCommand(*g, 40002));
    EXPECT_EQ(g->GameMode, ModeMessage);
    // More steps than there are older entries; the index must stay at 63.
    for (int i = 0; i < 80; ++i) RunCommand(*g, 40001);
    EXPECT_EQ(g->GameMode, ModeBacklog);
    EXPECT_EQ(g->ui.BacklogIndex, 63);
    // Reaching entry 0 closes the history and brings the message mode back; the steps left over
    // have no effect.
    for (int i = 0; i < 80; ++i) RunCommand(*g, 40002);
    EXPECT_EQ(g->ui.BacklogIndex, 0);
    EXPECT_EQ(g->GameMode, ModeMessage);
}

TEST_F(InputTest, BacklogSavesTheAtlasAndRestoresIt) {
    PageComplete();
    g->render.Layers[LayerMessageText].flags = 1;
    std::strcpy(g->ui.History[1].text, "before");
    // The three values differ so that a swapped channel order would show when the colour is read
    // back.
    g->ui.History[0].colour[0] = 10;  // red
    g->ui.History[0].colour[1] = 20;
    g->ui.History[0].colour[2] = 30;
    // A fill of 7 marks bytes nobody has touched. Opening the history overwrites exactly bytes 0
    // to 195839 with 80, and leaving it has to bring the 7 back.
    std::memset(g->render.SystemSheetColour.data(), 7, g->render.SystemSheetColour.size());
    ASSERT_TRUE(RunCommand(*g, 40001));
    EXPECT_EQ(g->render.SystemSheetColour[0], 80);
    EXPECT_EQ(g->render.SystemSheetColour[195839], 80);
    EXPECT_EQ(g->render.SystemSheetColour[195840], 7);
    EXPECT_EQ(g->render.TextColour[0], 115);
    ClickAt(*g, 100, 100);  // off the voice button: leave
    EXPECT_EQ(g->GameMode, ModeMessage);
    EXPECT_EQ(g->render.SystemSheetColour[0], 7);
    EXPECT_EQ(g->render.TextColour[0], 30);  // stored blue, green, red
    EXPECT_EQ(g->render.TextColour[2], 10);
}

TEST_F(InputTest, ReturningFromTheHistoryGivesTheWindowPictureBack) {
    // Return to title is tried both without and with a return label set, since either way leaves
    // the history without the usual click.
    for (bool replay : {false, true}) {
        SCOPED_TRACE(replay);
        SetUp();
        if (replay) SetReturnLabel(*g, "replay");
        PageComplete();
        g->render.Layers[LayerMessageText].flags = 1;
        std::strcpy(g->ui.History[1].text, "before");
        std::memset(g->render.SystemSheetColour.data(), 7, g->render.SystemSheetColour.size());
        ASSERT_TRUE(RunCommand(*g, 40001));
        // Proves that the history did change the picture; without this the checks for 7 below
        // would hold even if nothing were restored.
        ASSERT_EQ(g->render.SystemSheetColour[0], 80);
        // The command asks before it leaves, so the answer must be queued first.
        plat->boxes.QueueAnswer(AnswerYes);
        ASSERT_TRUE(RunCommand(*g, 40048));
        EXPECT_EQ(g->render.SystemSheetColour[0], 7);
        EXPECT_EQ(g->render.SystemSheetColour[195839], 7);
        EXPECT_EQ(g->render.NextBackgroundBuffer[0], 0);  // the cover is black
        EXPECT_EQ(g->ui.BacklogIndex, 0);
    }
}

TEST_F(InputTest, ChoiceCommandsPickTheModeFromTheCurrentOne) {
    struct Case { int from, count, mode; };
    // The last case starts from a choice mode, where the number of texts alone decides, and a
    // plain mode stays plain.
    const Case cases[] = {
        {ModeMessage, 2, ModeChoice2}, {ModeMessage, 3, ModeChoice3}, {ModeMessageB, 2, ModeChoice2B},
        {ModeMessageB, 3, ModeChoice3B}, {ModeChoice3, 2, ModeChoice2},
    };
    for (const Case& c : cases) {
        SetUp();
        g->GameMode = c.from;
        CommandLine cmd;
        std::strcpy(cmd.strings[0], "one");
        std::strcpy(cmd.strings[1], "two");
        if (c.count == 3) std::strcpy(cmd.strings[2], "three");
        // Starts on a row so that the reset to -1 can be seen.
        g->ui.ChoiceCursor = 2;
        Cmd_SetSelect(*g, cmd);
        EXPECT_EQ(g->GameMode, c.mode);
        EXPECT_EQ(g->ui.SavedMode, c.from);
        EXPECT_EQ(g->script.ScriptRun, 0);
        EXPECT_EQ(g->ui.ChoiceCursor, -1);
        // The choices go into the history as one entry, with "/r" between the lines.
        EXPECT_STREQ(g->ui.History[0].text, c.count == 3 ? "one/rtwo/rthree" : "one/rtwo");
        EXPECT_EQ(g->ui.History[0].colour[0], 255);
    }
}

TEST_F(InputTest, MarkedChoiceLinesTakeTheMarkColour) {
    g->GameMode = ModeMessage;
    std::memset(g->render.TextColour.data(), 1, g->render.TextColour.size());
    g->script.OmakeFlags[4] = 1;
    CommandLine cmd;
    cmd.ints[0] = 3;
    cmd.ints[1] = 4;
    std::strcpy(cmd.strings[0], "one");
    std::strcpy(cmd.strings[1], "two");
    Cmd_SetSelectPlus(*g, cmd);
    const auto& t = g->render.TextColour;
    const size_t row = 720 * 3;
    EXPECT_EQ(t[0], 1);                 // line 0 keeps the old colour
    EXPECT_EQ(t[row * 23 + 3], 1);
    EXPECT_EQ(t[row * 24 + 0], 0x30);   // line 1: blue, green, red of the mark colour
    EXPECT_EQ(t[row * 24 + 1], 0xA9);
    EXPECT_EQ(t[row * 47 + 719 * 3 + 2], 0xF5);
    EXPECT_EQ(t[row * 48], 1);
}

TEST_F(InputTest, TimedChoiceTimesOutIntoItsOwnSectionAboutASecondLater) {
    for (int from : {ModeMessage, ModeMessageB}) {
        SetUp();
        SetScenario("#a#b#timeout");
        g->GameMode = from;
        CommandLine cmd;
        // The fourth number is the time limit in milliseconds.
        cmd.ints[3] = 4880;
        std::strcpy(cmd.strings[0], "one");
        std::strcpy(cmd.strings[1], "two");
        Cmd_SetSelectPlusPlus(*g, cmd);
        EXPECT_EQ(g->script.ChoiceTimer.step, 10);
        const uint32_t shown = plat->clock.NowMs();
        int ranAt = -1;
        for (int t = 0; t < 8000; t += 33) {
            // Sets the time from the moment the choice was shown, so t is the age of the choice
            // whatever the clock read before.
            plat->clock.Set(shown + t);
            ChoiceTimeLimitStep(*g);
            if (g->script.ScriptRun) {
                ranAt = t;
                break;
            }
        }
        ASSERT_GT(ranAt, 0);
        // The script must go on between 5780 and 5913 ms: the limit of 4880, about a second more,
        // and up to one 33 ms frame because the step looks at the clock only once per frame.
        EXPECT_GE(ranAt, 4880 + 900);
        EXPECT_LE(ranAt, 4880 + 1000 + 33);
        EXPECT_EQ(g->GameMode, from);
        const std::string rest(g->script.ScenarioBuffer.begin() + g->script.ScriptPosition,
                               g->script.ScenarioBuffer.end());
        // Two choices use the first two sections, so a timeout continues after the third mark.
        EXPECT_EQ(rest, "timeout");
    }
}

TEST_F(InputTest, TimedChoiceWaitsOverTheHistoryAndIsDroppedWhenLeft) {
    CommandLine timed;
    timed.ints[3] = 1000;
    std::strcpy(timed.strings[0], "one");
    std::strcpy(timed.strings[1], "two");
    // The scenario text still ahead; it stays whole as long as no choice has been taken.
    auto rest = [&] {
        return std::string(g->script.ScenarioBuffer.begin() + g->script.ScriptPosition,
                           g->script.ScenarioBuffer.end());
    };

    // Browsing the history past the limit: the choice times out once it is back on screen.
    SetScenario("#a#b#timeout");
    g->GameMode = ModeMessage;
    std::strcpy(g->ui.History[0].text, "page");
    Cmd_SetSelectPlusPlus(*g, timed);
    ASSERT_TRUE(RunCommand(*g, 40001));
    ASSERT_EQ(g->GameMode, ModeBacklog);
    // Well past the limit of 1000 ms and the second after it, so only the open history holds the
    // timeout back.
    plat->clock.Advance(5000);
    ChoiceTimeLimitStep(*g);
    EXPECT_EQ(g->GameMode, ModeBacklog);
    EXPECT_EQ(rest(), "#a#b#timeout");
    ClickAt(*g, 100, 100);  // leave the history
    ASSERT_EQ(g->GameMode, ModeChoice2);
    // The time spent in the history counts, so the first step after it times the choice out.
    ChoiceTimeLimitStep(*g);
    EXPECT_EQ(g->GameMode, ModeMessage);
    EXPECT_EQ(rest(), "timeout");

    // Back to the title from a timed choice: the next choice of the new game is not timed.
    SetUp();
    SetScenario("#a#b#timeout");
    g->GameMode = ModeMessage;
    Cmd_SetSelectPlusPlus(*g, timed);
    plat->boxes.QueueAnswer(AnswerYes);
    ASSERT_TRUE(RunCommand(*g, 40048));
    ASSERT_EQ(g->GameMode, ModeTransition);
    // A step taken outside the choice and the history drops the timer.
    ChoiceTimeLimitStep(*g);
    EXPECT_EQ(g->script.ChoiceTimer.state, 0);
    g->GameMode = ModeMessage;
    g->script.ScriptPosition = 0;
    // The same command line still carries the limit of 1000, but this command does not start a
    // timer from it.
    Cmd_SetSelect(*g, timed);
    plat->clock.Advance(5000);
    ChoiceTimeLimitStep(*g);
    EXPECT_EQ(g->GameMode, ModeChoice2);
    EXPECT_EQ(g->script.ScriptRun, 0);
    EXPECT_EQ(rest(), "#a#b#timeout");
}

TEST_F(InputTest, AutoAndSkipCommandsOnlyInMessageModes) {
    g->GameMode = ModeChoice2;
    EXPECT_FALSE(RunCommand(*g, 40046));
    EXPECT_FALSE(RunCommand(*g, 40068));
    g->GameMode = ModeMessage;
    // Skip is switched on first to show that auto mode switches it off again.
    EXPECT_TRUE(RunCommand(*g, 40068));
    EXPECT_EQ(g->ui.SkipMode, 1);
    EXPECT_TRUE(RunCommand(*g, 40046));
    EXPECT_EQ(g->ui.AutoMode, 1);
    EXPECT_EQ(g->ui.SkipMode, 0);
}

TEST_F(InputTest, SkipAutoHideAndQuitHandTheKeyboardBackToTheGameWindow) {
    // Each acts from the menu bar or a button; afterwards keys must reach the game again.
    struct Case {
        // Printed when a case fails, since the modes and actions alone would not tell the cases
        // apart.
        const char* what;
        int mode;
        std::function<void(Game&, HeadlessPlatform&)> act;
    };
    const Case cases[] = {
        {"skip button", ModeMessage, [](Game& g, HeadlessPlatform& p) { ClickAt(g, 560, 360); }},
        {"skip button while typing", ModeMessage,
         [](Game& g, HeadlessPlatform& p) { g.ui.ClickCounter = 0; ClickAt(g, 560, 360); }},
        {"skip button over choices", ModeChoice2, [](Game& g, HeadlessPlatform& p) { ClickAt(g, 560, 360); }},
        {"right click over choices", ModeChoice2,
         [](Game& g, HeadlessPlatform& p) { g.ui.SkipMode = 1; RightClick(g); }},
        {"W key", ModeMessage, [](Game& g, HeadlessPlatform& p) {
             p.input.keys[int(Key::W)] = true;
             KeyboardPass(g);
         }},
        {"hide message", ModeMessage, [](Game& g, HeadlessPlatform& p) { RunCommand(g, 40045); }},
        {"hide message refused", ModeMenu, [](Game& g, HeadlessPlatform& p) { RunCommand(g, 40045); }},
        {"auto mode", ModeMessage, [](Game& g, HeadlessPlatform& p) { RunCommand(g, 40046); }},
        {"auto skip", ModeMessage, [](Game& g, HeadlessPlatform& p) { RunCommand(g, 40068); }},
        {"quit", ModeMessage, [](Game& g, HeadlessPlatform& p) { RunCommand(g, 40049); }},
        {"return to title", ModeMessage, [](Game& g, HeadlessPlatform& p) { RunCommand(g, 40048); }},
    };
    for (const Case& c : cases) {
        SetUp();
        ShowButtons(1);
        PageComplete(c.mode);
        // A running count, compared with its earlier value because a single action may focus the
        // window more than once.
        const int before = plat->window.focused;
        c.act(*g, *plat);
        EXPECT_GT(plat->window.focused, before) << c.what;
    }
}

// A game directory of its own, for tests that need archives beside the game.
class ArchiveInputTest : public InputTest {
protected:
    void SetUp() override {
        // The process id and test name keep runs that happen at the same time out of each other's
        // files.
        dir = std::filesystem::temp_directory_path() /
              ("adv_input_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The directory must exist before the game is built on it.
        std::filesystem::create_directories(dir);
        MakeGame(dir);
    }
    void TearDown() override {
        // The game is let go before its files are deleted. With the error code, a failed removal
        // does not throw out of the teardown.
        g.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Backgrounds 0..n-1, each one flat colour whose blue byte is its number + 10.
    void WriteBackgrounds(int n) {
        std::vector<odn::Bytes> pictures;
        for (int k = 0; k < n; ++k) {
            std::vector<uint8_t> pixels(size_t(640) * 480 * 3, 0);
            // Steps over whole pixels of three bytes and sets the first, the blue one; picture 2
            // gets 12.
            for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = uint8_t(k + 10);
            pictures.push_back(odn::EncodeRle24(pixels.data(), 640 * 480));
        }
        odn::Bytes archive;
        // A failed ASSERT returns from the function it stands in, which is why this helper returns
        // void.
        ASSERT_TRUE(odn::BuildRelativeArchive(pictures, archive));
        std::ofstream(dir / "Data00.odn", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    }
    // One pixel from the middle is enough to name the picture, as each is a single colour.
    int NextBackgroundBlue() { return g->render.NextBackgroundBuffer[PixelOffset(320, 240)]; }

    std::filesystem::path dir;
};

// Answers boxes in order and notes whether another thread (the render thread's stand-in) could
// take the state lock while each box was open.
class LockProbeBoxes : public MessageBoxes {
public:
    explicit LockProbeBoxes(Game& game) : g(game) {}
    int Show(const std::string& text, const std::string&, BoxButtons, BoxIcon, bool) override {
        bool free = false;
        // The attempt needs a thread of its own, because a try from the thread that may hold the
        // lock would say nothing about others. The join comes before the result is read.
        std::thread([&] {
            if (g.StateLock.try_lock()) {
                free = true;
                g.StateLock.unlock();
            }
        }).join();
        shown.push_back({text, free});
        // The box is recorded first, so the size is at least 1. The last answer repeats when there
        // are more boxes than answers: with two answers, the third box gets the second one.
        return answers.empty() ? AnswerNo : answers[std::min(shown.size(), answers.size()) - 1];
    }
    struct Seen { std::string text; bool lockFree; };
    Game& g;
    std::vector<int> answers;
    std::vector<Seen> shown;
};

TEST_F(ArchiveInputTest, ImageButtonCyclesThroughItsPicturesThenBackToTheScene) {
    WriteBackgrounds(6);
    g->GameMode = ModeImageButton;
    // Picture 5 is the scene's own background, shown after the listed ones.
    g->render.Layers[LayerBackground].param = 5;
    g->ui.ImageList[0].image = 2;
    g->ui.ImageList[1].image = 3;
    const int expectBlue[] = {12, 13, 15, 12};  // 2, 3, then the scene's own 5, then round again
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        g->ui.ClickCounter = 1;
        // The click before leaves its effect running; it is cleared so that each round starts from
        // rest.
        g->render.ActiveEffect = 0;
        ClickAt(*g, 30, 60);  // the button's corner: its rectangle is inclusive
        EXPECT_EQ(NextBackgroundBlue(), expectBlue[k]);
        // The index runs 1, 2, 0, 1: two listed pictures and the scene make a cycle of three.
        EXPECT_EQ(g->ui.JumpIndex, (k + 1) % 3);
        EXPECT_EQ(g->render.Layers[LayerNextBackground].flags, 0x800000);
        EXPECT_EQ(g->render.Layers[LayerNextBackground].rate, 2550);
        EXPECT_EQ(g->render.ActiveEffect, LayerNextBackground);
        EXPECT_EQ(g->ui.ClickCounter, 0);
    }
    // Off the button the click counts down the page as in a message.
    g->ui.ClickCounter = 1;
    ClickAt(*g, 151, 60);
    EXPECT_EQ(g->script.ScriptRun, 1);
    // The index keeps the value of the fourth round, so a click beside the button does not move
    // the cycle on.
    EXPECT_EQ(g->ui.JumpIndex, 1);
}

TEST_F(ArchiveInputTest, MissingBackgroundArchiveIsReportedWithTheRenderThreadFree) {
    LockProbeBoxes boxes(*g);
    // The game reaches message boxes through the platform, so swapping the pointer is enough.
    plat->platform.boxes = &boxes;
    // The next-scene button, confirmed; the picture it needs is not there.
    ShowButtons(2);
    PageComplete();
    // One answer for the question and one for the report; the later report takes the second again.
    boxes.answers = {AnswerOk, AnswerOk};
    ClickAt(*g, 530, 360);
    // The image button with a picture to show.
    g->GameMode = ModeImageButton;
    g->ui.ClickCounter = 1;
    g->ui.ImageList[0].image = 2;
    ClickAt(*g, 40, 40);
    // The question, then one report for each picture that could not be loaded.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, "次のシーンへ");
    for (const auto& b : boxes.shown) EXPECT_TRUE(b.lockFree) << b.text;
    EXPECT_EQ(g->QuitRequested.load(), 1);
    // The probe is a local and is gone before TearDown destroys the game, so the platform's own
    // boxes go back in.
    plat->platform.boxes = &plat->boxes;
}

TEST_F(ArchiveInputTest, HelpInFullScreenMakesWayForTheReadme) {
    std::ofstream(dir / "readme.txt") << "help";
    for (int full : {0, 1}) {
        SCOPED_TRACE(full);
        // Both rounds use the same game, so the traces of the first are cleared by hand.
        plat->window.minimised = false;
        plat->window.fullScreen = full;
        plat->shell.opened.clear();
        g->settings.FullScreen = uint8_t(full);
        g->shell.ShellOpenPending = 0;
        EXPECT_TRUE(RunCommand(*g, 40056));
        ASSERT_EQ(plat->shell.opened.size(), 1u);
        EXPECT_EQ(std::filesystem::path(plat->shell.opened[0]).filename(), "readme.txt");
        // The window gives up full screen and is minimised only if it was full screen; a plain
        // window stays where it is.
        EXPECT_EQ(plat->window.minimised, full == 1);
        EXPECT_FALSE(plat->window.fullScreen);
        EXPECT_EQ(g->shell.ShellOpenPending, full);
        EXPECT_EQ(g->settings.FullScreen, full);  // restored at the next focus
    }
}

}  // namespace
