/*
 * Drives the frame loop on a headless platform whose clock and input the tests set by hand, and
 * checks how modes, timers, clicks and pointer react. FrameTick runs a whole tick, with its script
 * step and 33 ms of clock, while FrameUpdate is used where time must stand still. Each test has
 * its own Game, so fields are planted directly and read back after the call. The last tests watch
 * StateLock, which the script step holds against the render thread and a modal box gives up while
 * it is open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"
#include "render/render.h"
#include "shell/frame.h"
#include "shell/game.h"

namespace {

class FrameTest : public ::testing::Test {
protected:
    // hp is declared before game, so it is built first and destroyed last; the game is given its
    // platform and must not outlive it.
    FrameTest() : hp(std::filesystem::temp_directory_path()), game(std::make_unique<Game>(hp.platform)) {}

    // Only the script text, its position and ScriptRun are set. Counters, flags and GameMode stay
    // as they were, so a test that needs other values must set them itself.
    void Script(const std::string& text) {
        g().script.ScenarioBuffer.assign(text.begin(), text.end());
        g().script.ScriptPosition = 0;
        g().script.ScriptRun = 1;
    }
    Game& g() { return *game; }

    HeadlessPlatform hp;
    std::unique_ptr<Game> game;
};

TEST_F(FrameTest, TickLastsAtLeast33Milliseconds) {
    Script("%SetCount(1,1);%SetCount(2,2);");
    for (int i = 0; i < 3; ++i) {
        // The unsigned difference stays right even if the millisecond counter wraps between the
        // two reads.
        const uint32_t before = hp.clock.NowMs();
        EXPECT_TRUE(FrameTick(g()));
        EXPECT_EQ(hp.clock.NowMs() - before, 33u);
    }
}

TEST_F(FrameTest, HaltStopsTheScriptWhileTheTickRunsOn) {
    Script("%SetCount(1,1);%SetMode(11);%SetCount(2,2);%SetCount(3,3);");
    FrameTick(g());
    FrameTick(g());
    ASSERT_EQ(g().GameMode, ModeHalt);
    const size_t position = g().script.ScriptPosition;

    // The time-out icon of a choice keeps counting in the halted game and releases the script,
    // yet no command runs.
    g().script.ScriptRun = 0;
    g().script.ChoiceTimer = {hp.clock.NowMs(), 0, 0, 2};
    const uint32_t start = hp.clock.NowMs();
    // 40 ticks are 1320 ms, more than the roughly 900 ms the icon takes, so the timer goes from
    // state 2 to 0 and sets ScriptRun within the loop. The unmoved position then shows that
    // GameMode alone holds the script.
    for (int i = 0; i < 40; ++i) FrameTick(g());
    EXPECT_EQ(hp.clock.NowMs() - start, 40u * 33u);
    EXPECT_EQ(g().script.ChoiceTimer.state, 0);
    EXPECT_EQ(g().script.ScriptRun, 1);
    EXPECT_EQ(g().script.ScriptPosition, position);
    EXPECT_EQ(g().script.Counters[2], 0);

    g().GameMode = ModeMessage;
    FrameTick(g());
    EXPECT_EQ(g().script.Counters[2], 2);
}

TEST_F(FrameTest, ResetClearsTheGameButNotWhatPersists) {
    Script("%SetCount(1,1);");
    g().script.Flags[5] = 1;
    // Entry 99 is the last byte counter, so a reset that stopped short of the end of the table
    // would show.
    g().script.Counters[99] = 7;
    g().script.LongCounters[3] = 12345;
    g().script.OmakeFlags[511] = 1;
    g().ui.AutoMode = g().ui.SkipMode = 1;
    g().ui.SavedMode = 4;
    g().script.MessageNumber = 9;
    g().ui.JumpIndex = 3;
    g().ui.PendingTarget = 40048;
    g().ui.ClickCounter = 2;
    g().ui.MenuItem[47].target = 5;
    g().ui.ValueItem[0].value = 5;
    g().ui.History[0].voiceEntry = 4;
    g().ui.History[0].voiceCharacter = 2;
    g().render.Layers[LayerSkipIndicator].flags = 1;
    g().render.ActiveEffect = 6;
    std::strcpy(g().movie.VideoFileName, "snd\\op.mpg");
    g().script.ScriptRun = 0;
    g().GameMode = ModeMenu;
    const size_t position = g().script.ScriptPosition;

    ResetGame(g());

    EXPECT_EQ(g().script.Flags[5], 0);
    EXPECT_EQ(g().script.Counters[99], 0);
    EXPECT_EQ(g().script.LongCounters[3], 12345);
    EXPECT_EQ(g().script.OmakeFlags[511], 1);
    EXPECT_EQ(g().ui.AutoMode + g().ui.SkipMode, 0);
    // One sum can check several fields because the planted values are all positive: a single one
    // left over makes it nonzero.
    EXPECT_EQ(g().ui.SavedMode + g().script.MessageNumber + g().ui.JumpIndex + g().ui.PendingTarget, 0);
    EXPECT_EQ(g().ui.ClickCounter, 0);
    EXPECT_EQ(g().ui.MenuItem[47].target, 0);
    EXPECT_EQ(g().ui.ValueItem[0].value, 0);
    EXPECT_EQ(g().ui.History[0].voiceEntry + g().ui.History[0].voiceCharacter, 0);
    EXPECT_EQ(g().render.Layers[LayerSkipIndicator].flags, 0);
    EXPECT_EQ(g().render.ActiveEffect, 0);
    EXPECT_EQ(g().movie.VideoFileName[0], 0);
    EXPECT_EQ(g().script.ScriptRun, 1);
    EXPECT_EQ(g().GameMode, ModeScript);
    EXPECT_EQ(g().script.ScriptPosition, position);
}

TEST_F(FrameTest, AutoModeClicksOnlyOnceTheWaitIsOver) {
    struct Case { int mode; int clicks; int32_t startOffset; bool fires; };
    const Case cases[] = {
        {ModeMessage, 1, -1000, true},   // wait of 500 long past
        {ModeMessageB, 1, -500, true},   // exactly due
        {ModeMessage, 1, -499, false},   // 1 ms early
        {ModeMessage, 0, -1000, false},  // no click awaited
        {ModeBacklog, 1, -1000, false},  // reading the history
    };
    for (const Case& c : cases) {
        g().GameMode = c.mode;
        g().ui.AutoMode = 1;
        g().ui.ClickCounter = c.clicks;
        g().ui.AutoWaitLength = 500;
        const int32_t start = int32_t(hp.clock.NowMs()) + c.startOffset;
        g().ui.AutoWaitStart = start;
        // AutoWaitStart tells whether auto mode clicked: it drops to 0 on a click and is left
        // alone otherwise. FrameUpdate does not move the clock, so the offsets hold to the
        // millisecond.
        FrameUpdate(g());
        EXPECT_EQ(g().ui.AutoWaitStart, c.fires ? 0 : start) << "mode " << c.mode << " offset " << c.startOffset;
    }
}

TEST_F(FrameTest, SkipModeClicksThroughReadMessagesOrEverythingWhenAskedTo) {
    struct Case { int mode; int block; int readOnly; bool read; bool fires; };
    const Case cases[] = {
        {ModeMessage, 5, 1, false, true},      // before the scenario's numbered blocks
        {ModeMessage, 100, 0, false, true},    // skipping unread text as well
        {ModeMessageB, 100, 1, true, true},
        {ModeMessage, 100, 1, false, false},   // unread text stops the skip
        {ModeMessage, 355, 1, true, true},     // the last block with read marks
        {ModeMessage, 356, 1, false, false},   // no marks kept there
        {ModeMessage, 120, 2, true, false},    // neither setting
        {ModeBacklog, 100, 0, false, false},   // not while reading the history
    };
    for (const Case& c : cases) {
        std::memset(g().ui.ReadFlags, 0, sizeof g().ui.ReadFlags);
        g().GameMode = c.mode;
        g().ui.SkipMode = 1;
        g().ui.AutoMode = 0;
        g().settings.SkipReadOnly = uint8_t(c.readOnly);
        g().script.CurrentBlock = c.block;
        g().script.MessageNumber = 7;
        // Row 0 belongs to block 100, so block 355 uses row 255. A case may set read only for
        // blocks 100 to 355; block 5 would give index -95.
        if (c.read) g().ui.ReadFlags[c.block - 100][7] = 1;
        g().ui.ClickCounter = 2;  // the click shows as one click fewer awaited
        FrameUpdate(g());
        EXPECT_EQ(g().ui.ClickCounter, c.fires ? 1 : 2)
            << "mode " << c.mode << " block " << c.block << " read-only " << c.readOnly << " read " << c.read;
    }
}

TEST_F(FrameTest, ChoiceTimeOutSkipsToItsSectionAndRunsAboutASecondLater) {
    struct Case { int mode; int back; };
    for (const Case c : {Case{ModeChoice2, ModeMessage}, Case{ModeChoice3B, ModeMessageB}}) {
        const int n = c.mode == ModeChoice2 ? 2 : 3;
        // One section per choice, then the time-out section.
        std::string text;
        // The choice sections store 1, 2 and so on, the time-out section 9, so counter 1 names the
        // section that ran.
        for (int k = 0; k < n; ++k) text += "#%SetCount(1," + std::to_string(k + 1) + ");";
        text += "#%SetCount(1,9);";
        Script(text);
        g().script.ScriptRun = 0;
        g().GameMode = c.mode;
        // The limit is 1000 ms, and state 1 means that the time is running; state 2 is the icon
        // playing after it has run out.
        g().script.ChoiceTimer = {hp.clock.NowMs(), 1000, 2, 1};

        // Exactly 1000 ms still counts as in time; the one extra millisecond below passes the
        // limit.
        hp.clock.Advance(1000);
        FrameUpdate(g());
        EXPECT_EQ(g().GameMode, c.mode) << "not yet past the limit";

        hp.clock.Advance(1);
        FrameUpdate(g());
        EXPECT_EQ(g().GameMode, c.back);
        EXPECT_EQ(g().script.ChoiceTimer.state, 2);
        EXPECT_EQ(g().script.ScriptRun, 0);

        // The cap of 100 frames keeps the test from hanging if the script is never released. At 33
        // ms a tick, the tolerance accepts 26 to 29 frames, 858 to 957 ms.
        int frames = 0;
        while (g().script.ScriptRun == 0 && frames < 100) {
            FrameTick(g());
            ++frames;
        }
        // The icon's frames 0..8 take about 900 ms.
        EXPECT_NEAR(frames * 33, 900, 66);
        FrameTick(g());
        EXPECT_EQ(g().script.Counters[1], 9) << "n = " << n;
    }
}

TEST_F(FrameTest, ChoiceTimeOutWaitsWhileTheChoiceIsNotShown) {
    Script("#%SetCount(1,1);#%SetCount(1,2);#%SetCount(1,9);");
    g().GameMode = ModeBacklog;
    // The choice is only the mode to return to, so the timer stays in state 1 although 500 ms are
    // well past its limit of 100.
    g().ui.SavedMode = ModeChoice2;
    g().script.ChoiceTimer = {hp.clock.NowMs(), 100, 0, 1};
    hp.clock.Advance(500);
    FrameUpdate(g());
    EXPECT_EQ(g().GameMode, ModeBacklog);
    EXPECT_EQ(g().script.ScriptPosition, 0u);
    EXPECT_EQ(g().script.ChoiceTimer.state, 1);
}

TEST_F(FrameTest, VideoWithAClickCountCountsDownAfterItsTime) {
    LayerRecord& video = g().render.Layers[LayerMovieWindow];
    video.flags = 4;
    // For this layer rate holds the clock time at which the video is due, not a speed.
    video.rate = int32_t(hp.clock.NowMs() + 100);
    g().ui.ClickCounter = 2;
    FrameUpdate(g());
    EXPECT_EQ(g().ui.ClickCounter, 2) << "before its time";
    hp.clock.Advance(101);
    video.flags = 4;
    FrameUpdate(g());
    EXPECT_EQ(g().ui.ClickCounter, 1);

    // Holding the button during a video counts down once per frame.
    video.flags = 1;
    g().GameMode = ModeVideo;
    g().ui.ClickCounter = 1;
    g().script.ScriptRun = 0;
    g().RenderEnabled = 0;
    // The last awaited click ends the video: at 0 the script runs again and rendering is switched
    // back on.
    hp.input.left = true;
    FrameUpdate(g());
    EXPECT_EQ(g().ui.ClickCounter, 0);
    EXPECT_EQ(g().script.ScriptRun, 1);
    EXPECT_EQ(g().RenderEnabled, 1);
}

TEST_F(FrameTest, PointerHidesOutsideTheWindowAndShowsOverPictureOrCaption) {
    g().shell.CaptionMenuHeight = 40;
    g().GameMode = ModeMessage;
    struct Step { int x, y; bool inside; bool visible; };
    // The caption lies above the picture at negative y: with a height of 40, -39 is still inside
    // and -40 is not. Across, 0 is already outside while 639 is inside.
    const Step steps[] = {
        {320, 240, true, true},   // comes in over the picture
        {0, 240, false, false},   // the left edge is outside
        {320, -39, true, true},   // caption band
        {320, -40, false, false}, // above the caption
        {639, 479, true, true},
        {640, 100, false, false},
    };
    hp.input.pointerVisible = false;
    for (const Step& s : steps) {
        hp.input.pointerX = s.x;
        hp.input.pointerY = s.y;
        FrameTick(g());
        EXPECT_EQ(g().shell.PointerInside, s.inside ? 1 : 0) << s.x << "," << s.y;
        EXPECT_EQ(hp.input.pointerVisible, s.visible) << s.x << "," << s.y;
    }
    // A video keeps the pointer hidden when it comes back.
    g().GameMode = ModeVideo;
    // The last step left the pointer outside, so this is a fresh entry: PointerInside turns 1, but
    // the pointer is not shown.
    hp.input.pointerX = 320;
    hp.input.pointerY = 240;
    FrameTick(g());
    EXPECT_EQ(g().shell.PointerInside, 1);
    EXPECT_FALSE(hp.input.pointerVisible);
}

TEST_F(FrameTest, FullScreenMenuBarDropsDownAtTheTopEdge) {
    g().settings.FullScreen = 1;
    // The bar drops for y below 20. The input and the game's copy get the same y, so they agree
    // when the tick starts.
    for (const auto& [y, shown] : {std::pair{5, 1}, std::pair{19, 1}, std::pair{20, 0}, std::pair{300, 0}}) {
        hp.input.pointerY = y;
        g().ui.PointerY = y;
        FrameTick(g());
        EXPECT_EQ(g().shell.MenuBarShown, shown) << "y " << y;
    }
    // While the browser has the display, the bar stays as it is.
    g().shell.ShellOpenPending = 1;
    // A pointer at y 0 would otherwise drop the bar; it was hidden at y 300 and has to stay so.
    g().ui.PointerY = hp.input.pointerY = 0;
    FrameTick(g());
    EXPECT_EQ(g().shell.MenuBarShown, 0);
}

}  // namespace

namespace {

// Whether a thread other than the caller could take StateLock now, as the render thread tries.
bool OthersCanLock(Game& g) {
    bool ok = false;
    // StateLock is recursive, so a try from the calling thread would succeed even while that
    // thread holds it. The join comes before ok is read, and the thread that took the lock also
    // gives it back.
    std::thread([&] {
        ok = g.StateLock.try_lock();
        if (ok) g.StateLock.unlock();
    }).join();
    return ok;
}

// A box that records, while it is open, whether the render thread could compose.
struct LockProbeBoxes : MessageBoxes {
    explicit LockProbeBoxes(Game& game) : g(game) {}
    // The order matters: the first probe falls between ModalBegins and ModalEnds, the second after
    // the lock has been taken back.
    int Show(const std::string&, const std::string&, BoxButtons, BoxIcon, bool) override {
        ModalBegins(g);  // what the window does around every modal loop
        freeWhileOpen.push_back(OthersCanLock(g));
        ModalEnds(g);
        heldAfter.push_back(!OthersCanLock(g));
        return AnswerNo;
    }
    Game& g;
    std::vector<bool> freeWhileOpen, heldAfter;
};

TEST_F(FrameTest, TheScriptStepRunsUnderStateLockAndABoxLetsItGo) {
    LockProbeBoxes probe(g());
    hp.platform.boxes = &probe;
    Script("%Game_END();%SetCount(1,1);");
    EXPECT_TRUE(OthersCanLock(g()));
    FrameTick(g());
    // Comparing the whole vector also checks that the box opened exactly once.
    EXPECT_EQ(probe.freeWhileOpen, std::vector<bool>{true});
    EXPECT_EQ(probe.heldAfter, std::vector<bool>{true}) << "the rest of the step is locked again";
    EXPECT_TRUE(OthersCanLock(g())) << "and free once the tick sleeps";
}

TEST_F(FrameTest, AModalLoopReleasesOnlyTheFramesHold) {
    // frame holds the lock until the test body ends. Modal calls nest: the outermost ModalBegins
    // lets the lock go, and only its matching ModalEnds takes it back.
    FrameLock frame(g());
    EXPECT_FALSE(OthersCanLock(g()));
    ModalBegins(g());
    ModalBegins(g());  // a box opened from a dialog
    ModalEnds(g());
    EXPECT_TRUE(OthersCanLock(g()));
    ModalEnds(g());
    EXPECT_FALSE(OthersCanLock(g()));
    {
        // A section that is locked of its own keeps the lock through its box.
        std::lock_guard<std::recursive_mutex> inner(g().StateLock);
        // This thread now holds the lock twice, and ModalBegins gives up just the frame's hold, so
        // others stay shut out.
        ModalBegins(g());
        EXPECT_FALSE(OthersCanLock(g()));
        ModalEnds(g());
    }
    EXPECT_FALSE(OthersCanLock(g()));
}

}  // namespace
