/*
 * Sends window events straight to the game's handler and checks the state they leave, without a
 * real window or real waiting. Each test has its own headless platform with a Game built on it. A
 * test sets up the platform's clock, pointer, window or queued box answers, sends an event, then
 * reads the game's fields or asks TickAllowed whether the game may advance. State carries over
 * from one event to the next within a test, so the order of the calls is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/headless/headless.h"
#include "render/render.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "shell/window_proc.h"

namespace {

class WindowProcTest : public ::testing::Test {
protected:
    // Starts from a running, drawing game, so a later RenderEnabled of 0 must come from the event
    // sent.
    WindowProcTest() : hp(std::filesystem::temp_directory_path()), game(std::make_unique<Game>(hp.platform)) {
        g().RenderEnabled = 1;
        g().shell.RunState = 1;
    }
    // The meaning of value depends on the event: for Activate 1 means minimised, for Wheel it is
    // the signed turn.
    void Send(WindowEvent::Type t, int value = 0) { HandleWindowEvent(g(), {t, value}); }
    Game& g() { return *game; }

    // Declared before game because the constructor builds the Game from hp.platform; it is also
    // destroyed after it.
    HeadlessPlatform hp;
    std::unique_ptr<Game> game;
};

TEST_F(WindowProcTest, DeactivationPausesAndReactivationResumes350msLater) {
    Send(WindowEvent::Deactivate);
    EXPECT_FALSE(TickAllowed(g()));
    EXPECT_EQ(g().RenderEnabled, 0);
    EXPECT_EQ(g().ui.KeyUpSeen, 1);

    Send(WindowEvent::Activate);
    EXPECT_EQ(g().RenderEnabled, 1) << "the picture comes back at once";
    // Drawing and ticking resume separately: at 349 ms the game still waits, and one more
    // millisecond completes the 350.
    hp.clock.Advance(349);
    EXPECT_FALSE(TickAllowed(g()));
    hp.clock.Advance(1);
    EXPECT_TRUE(TickAllowed(g()));

    // Leaving again before the pause is over cancels the pending resume.
    Send(WindowEvent::Deactivate);
    Send(WindowEvent::Activate);
    hp.clock.Advance(100);
    Send(WindowEvent::Deactivate);
    // The cancelled resume was due 250 ms from here; going well past that shows it does not fire
    // late.
    hp.clock.Advance(1000);
    EXPECT_FALSE(TickAllowed(g()));

    // Activation while minimised is no reactivation.
    Send(WindowEvent::Activate, 1);
    // Longer than the 350 ms delay, so a tick still refused means no resume was scheduled at all.
    hp.clock.Advance(1000);
    EXPECT_FALSE(TickAllowed(g()));
}

TEST_F(WindowProcTest, CaptionHeightIsTakenAgainOnceTheWindowIsActive) {
    // Created hidden, the window has no caption yet; the pointer over the caption that appears
    // later must still count as over the window.
    OnWindowCreated(g());
    EXPECT_EQ(g().shell.CaptionMenuHeight, 0);
    hp.window.captionMenuHeight = 45;
    Send(WindowEvent::Activate);
    EXPECT_EQ(g().shell.CaptionMenuHeight, 45);
    // 40 pixels above the picture lies within the 45 of caption and menu; with the height of 0
    // taken at creation this point would be outside.
    hp.input.pointerX = 100;
    hp.input.pointerY = -40;
    // Cleared first so that the 1 below must come from FrameTick.
    g().shell.PointerInside = 0;
    FrameTick(g());
    EXPECT_EQ(g().shell.PointerInside, 1);
}

TEST_F(WindowProcTest, FullScreenNeverPauses) {
    g().settings.FullScreen = 1;
    Send(WindowEvent::Deactivate);
    // Asked without advancing the clock: the tick is not even delayed.
    EXPECT_TRUE(TickAllowed(g()));
    EXPECT_EQ(g().RenderEnabled, 1);
}

TEST_F(WindowProcTest, CloseAsksAndOnlyYesQuits) {
    // Queued before the event because the box is asked and answered inside Send.
    hp.boxes.QueueAnswer(AnswerNo);
    Send(WindowEvent::Close);
    // ASSERT, since shown[0] below needs an entry to exist.
    ASSERT_EQ(hp.boxes.shown.size(), 1u);
    EXPECT_EQ(hp.boxes.shown[0].text, "ゲームを終了しますか？");
    EXPECT_EQ(hp.boxes.shown[0].caption, "ゲーム終了確認");
    EXPECT_EQ(hp.boxes.shown[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(g().QuitRequested, 0);
    EXPECT_EQ(g().RenderEnabled, 1);

    hp.boxes.QueueAnswer(AnswerYes);
    Send(WindowEvent::Close);
    EXPECT_EQ(g().QuitRequested, 1);
}

TEST_F(WindowProcTest, ClickWhileSkippingOnlyEndsTheSkip) {
    for (auto type : {WindowEvent::LeftDown, WindowEvent::RightDown}) {
        // Set again for each button, as the first click has already cleared the skip and its
        // indicator.
        g().GameMode = ModeMessageB;
        g().ui.SkipMode = 1;
        g().render.Layers[LayerSkipIndicator].flags = 1;
        g().ui.ClickCounter = 1;
        Send(type);
        EXPECT_EQ(g().ui.SkipMode, 0);
        EXPECT_EQ(g().render.Layers[LayerSkipIndicator].flags, 0);
        EXPECT_EQ(g().ui.ClickCounter, 1) << "the page is not advanced";
    }
}

TEST_F(WindowProcTest, WheelAwayFromTheReaderOpensTheHistoryAndTowardsLeavesIt) {
    StartRenderer(g());
    g().GameMode = ModeMessage;
    g().ui.ClickCounter = 1;
    g().render.Layers[LayerMessageText].flags = 1;
    // Entry 0 is the current page and higher indexes are older, so with two entries filled the
    // history ends at index 1.
    std::strcpy(g().ui.History[0].text, "now");
    std::strcpy(g().ui.History[1].text, "before");

    Send(WindowEvent::Wheel, 120);
    EXPECT_EQ(g().GameMode, ModeBacklog);
    // Opening goes straight to the previous page, as entry 0 is the one already on screen.
    EXPECT_EQ(g().ui.BacklogIndex, 1);
    Send(WindowEvent::Wheel, 120);
    EXPECT_EQ(g().ui.BacklogIndex, 1) << "no older entry";
    // From index 1, one turn back closes the history instead of stopping at entry 0.
    Send(WindowEvent::Wheel, -120);
    EXPECT_EQ(g().GameMode, ModeMessage);
    EXPECT_EQ(g().ui.BacklogIndex, 0);
    StopRenderer(g());
}

TEST_F(WindowProcTest, KeyReleaseAndCreationMarkTheKeyUp) {
    g().ui.KeyUpSeen = 0;
    Send(WindowEvent::KeyUp);
    EXPECT_EQ(g().ui.KeyUpSeen, 1);

    g().ui.KeyUpSeen = 0;
    // Creation also takes the pointer's position from the platform, before any pointer event
    // arrives.
    hp.input.pointerX = 12;
    hp.input.pointerY = 34;
    OnWindowCreated(g());
    EXPECT_EQ(g().ui.KeyUpSeen, 1);
    EXPECT_EQ(g().ui.PointerX, 12);
    EXPECT_EQ(g().ui.PointerY, 34);
}

TEST_F(WindowProcTest, FocusAfterOpeningAnAddressRestoresFullScreen) {
    g().settings.FullScreen = 1;
    g().shell.ShellOpenPending = 1;
    // Stands for a display that has dropped to the desktop while the setting still says full
    // screen.
    hp.window.fullScreen = false;
    Send(WindowEvent::FocusGained);
    EXPECT_TRUE(hp.window.fullScreen);
    EXPECT_EQ(g().shell.ShellOpenPending, 0);

    // An ordinary focus change leaves the display as it is.
    hp.window.fullScreen = false;
    // The setting is still 1 here; the pending flag, used up by the first focus, makes the
    // difference.
    Send(WindowEvent::FocusGained);
    EXPECT_FALSE(hp.window.fullScreen);
}

}  // namespace
