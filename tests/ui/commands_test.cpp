// Menu-bar commands: which modes refuse them, the Return-to-title questions, the history wheel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/headless/headless.h"
#include "render/render.h"
#include "shell/game.h"
#include "shell/window_proc.h"
#include "ui/input.h"
#include "ui/menu_state.h"

namespace {

// Gives each test a fresh game on a headless platform, with its own folder on disk. The game is
// built on the platform's interface, so `plat` is declared before `g` and outlives it.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        dir = std::filesystem::temp_directory_path() / ("commands_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        plat = std::make_unique<HeadlessPlatform>(dir);
        g = std::make_unique<Game>(plat->platform);
        StartRenderer(*g);
        g->RenderEnabled = 1;
    }
    void TearDown() override {
        // The game goes first, while its platform and folder still exist. The error code overload
        // keeps a failed removal from throwing out of the teardown.
        g.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    std::unique_ptr<HeadlessPlatform> plat;
    std::unique_ptr<Game> g;
};

// The click counter decides only for the message and gallery modes: 1 opens the dialog, 0 refuses
// it. The second message style refuses even with 1, and the choice modes and movie menu open with
// 0.
TEST_F(CommandTest, SaveAndLoadOpenOnlyWhereAGameCanBeKept) {
    const struct {
        const char* name;
        int mode, clicks;
        bool opens;
    } cases[] = {
        {"page waiting for a click", ModeMessage, 1, true},
        {"page still typing", ModeMessage, 0, false},
        {"second message style", ModeMessageB, 1, false},
        {"two choices", ModeChoice2, 0, true},
        {"three choices", ModeChoice3, 0, true},
        {"choices of the second style", ModeChoice2B, 0, false},
        {"menu", ModeMenu, 0, false},
        {"title menu", ModeTitleMenu, 1, false},
        {"gallery waiting", ModeGallery, 1, true},
        {"gallery not waiting", ModeGallery, 0, false},
        {"movie menu", ModeMovieMenu, 0, true},
        {"history", ModeBacklog, 1, false},
    };
    for (int id : {40066, 40067}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (id == 40066 ? " save" : " load"));
            g->GameMode = c.mode;
            g->ui.ClickCounter = c.clicks;
            // Set anew for every case, since a case that opens the dialog leaves auto mode and the
            // indicator at 0, which would fail the next refusing case.
            g->ui.AutoMode = 1;
            g->ui.SkipMode = 1;
            g->render.Layers[LayerSkipIndicator].flags = 1;
            RunCommand(*g, id);
            // Skipping ends either way; auto mode and the indicator only when the dialog opens.
            EXPECT_EQ(g->ui.SkipMode, 0);
            EXPECT_EQ(g->ui.AutoMode, c.opens ? 0 : 1);
            EXPECT_EQ(g->render.Layers[LayerSkipIndicator].flags, c.opens ? 0 : 1);
            EXPECT_EQ(g->GameMode, c.mode);
        }
    }
}

// A running effect refuses the command without a box, except in the movie menu, where the question
// still comes. The question follows the label last set, not the game mode.
TEST_F(CommandTest, ReturnToTitleAsksTheQuestionOfTheCurrentLabel) {
    const struct {
        const char* name;
        int mode, effect;
        const char* label;  // nullptr: the default one
        const char* asks;   // nullptr: refused without a question
    } cases[] = {
        {"default label", ModeMessage, 0, nullptr, "タイトルへ戻りますか？"},
        {"during an effect", ModeMessage, LayerScreenFade, nullptr, nullptr},
        {"transition running", ModeTransition, LayerScreenFade, nullptr, nullptr},
        {"effect in the movie menu", ModeMovieMenu, LayerScreenFade, nullptr, "タイトルへ戻りますか？"},
        {"label set by the scene replay", ModeMessage, 0, "\x89\xf1\x91\x7a\x82\xd6(&T)", "回想選択画面に戻りますか？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that the count and `shown[0]` belong to this case alone.
        plat->boxes.shown.clear();
        if (c.label) SetReturnLabel(*g, c.label);
        else RestoreReturnLabel(*g);
        g->GameMode = c.mode;
        g->render.ActiveEffect = c.effect;
        // The result tells whether the command was accepted, not what was answered: it is true
        // after a No, while mode and rendering stay as they were.
        const bool done = RunCommand(*g, 40048);  // answered No
        EXPECT_EQ(done, c.asks != nullptr);
        ASSERT_EQ(plat->boxes.shown.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(plat->boxes.shown[0].text, c.asks);
            EXPECT_EQ(plat->boxes.shown[0].caption, "確認");
        }
        EXPECT_EQ(g->GameMode, c.mode);
        EXPECT_EQ(g->RenderEnabled, 1);
    }
}

// Runs all four pairings of simplified effects and label. The label picks the fade's flags and
// whether the layers are cleared; the setting picks its starting level and time.
TEST_F(CommandTest, ConfirmedReturnFadesOrCompletesAtOnceWithSimplifiedEffects) {
    for (int simplified : {0, 1}) {
        for (bool replay : {false, true}) {
            SCOPED_TRACE(std::to_string(simplified) + (replay ? " replay" : " title"));
            // This text is neither the default label nor the one in the test above, yet the replay
            // return is still expected.
            if (replay) SetReturnLabel(*g, "x(&T)");
            else RestoreReturnLabel(*g);
            g->settings.SimplifiedEffects = uint8_t(simplified);
            g->GameMode = ModeMessage;
            g->render.ActiveEffect = 0;
            g->render.Layers[LayerMessageWindow].flags = 1;
            // A clock away from zero tells a fade starting now (500000) from a simplified one,
            // whose start time is 0.
            plat->clock.Set(500000);
            // Must be queued before the command, which shows its box and takes the answer within
            // the call.
            plat->boxes.QueueAnswer(AnswerYes);
            ASSERT_TRUE(RunCommand(*g, 40048));
            const auto& fade = g->render.Layers[LayerScreenFade];
            EXPECT_EQ(g->GameMode, ModeTransition);
            EXPECT_EQ(g->render.ActiveEffect, LayerScreenFade);
            // The command's own id is kept as the target while the fade runs.
            EXPECT_EQ(g->ui.PendingTarget, 40048);
            // The cast gives the top-bit value the signed type of `flags`, where it is negative.
            EXPECT_EQ(fade.flags, replay ? 0x100 : int32_t(0x80000000u));
            EXPECT_EQ(fade.rate, 2550);
            // Simplified effects begin at the full level of 255 with a start time long past, so no
            // visible fade is left to run.
            EXPECT_EQ(fade.level, simplified ? 255 : 0);
            EXPECT_EQ(g->render.EffectStartTime, simplified ? 0u : 500000u);
            // Only the replay return clears the scene's layers before the fade.
            EXPECT_EQ(g->render.Layers[LayerMessageWindow].flags, replay ? 0 : 1);
            EXPECT_FALSE(FindMenuItem(g->ui.MenuBar, 40048)->enabled);
            // Wipes the level, rate and flags, so values left by this pass can't satisfy the
            // checks of the next.
            g->render.Layers[LayerScreenFade] = {};
        }
    }
}

// One turn up goes from page 0 to entry 1 and into the history; a second stays at 1, as nothing
// older exists. One turn down returns to 0 and the message mode, and a further one changes
// nothing.
TEST_F(CommandTest, TheWheelEntersTheHistoryAndComesBackToThePage) {
    g->GameMode = ModeMessage;
    g->ui.ClickCounter = 1;
    g->render.Layers[LayerMessageText].flags = 1;
    std::strcpy(g->ui.History[0].text, "now");
    std::strcpy(g->ui.History[1].text, "before");
    // Entry 2 is empty: the history ends at entry 1.
    const struct {
        bool up;
        int index, mode;
    } turns[] = {
        {true, 1, ModeBacklog}, {true, 1, ModeBacklog}, {false, 0, ModeMessage}, {false, 0, ModeMessage},
    };
    for (const auto& t : turns) {
        // The sign gives the direction; 120 is one notch of a wheel in the Windows convention.
        HandleWindowEvent(*g, {WindowEvent::Wheel, t.up ? 120 : -120});
        EXPECT_EQ(g->ui.BacklogIndex, t.index);
        EXPECT_EQ(g->GameMode, t.mode);
    }
}

TEST_F(CommandTest, FullScreenMenuBarGoesUpBeforeABoxOpens) {
    g->settings.FullScreen = 1;
    for (int id : {40049, 40048}) {
        g->GameMode = ModeMessage;
        g->render.ActiveEffect = 0;
        // Raised again for each command, because the one before has just put it at 0.
        g->shell.MenuBarShown = 1;
        RunCommand(*g, id);
        EXPECT_EQ(g->shell.MenuBarShown, 0) << id;
    }
}

// A missing file still counts as a handled command: the result is true, and the only trace is a
// line on standard error naming the file.
TEST_F(CommandTest, HelpWithoutAReadmeOpensNothingAndStaysFullScreen) {
    // Without this precondition the checks below would be about a different path, the one that
    // opens the file.
    ASSERT_FALSE(plat->fs.Exists("readme.txt"));
    g->settings.FullScreen = 1;
    // The window state is set beside the setting, so leaving full screen before finding the file
    // missing would show up below.
    plat->window.fullScreen = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RunCommand(*g, 40056));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("readme.txt"), std::string::npos) << err;
    EXPECT_TRUE(plat->shell.opened.empty());
    EXPECT_TRUE(plat->window.fullScreen);
    EXPECT_FALSE(plat->window.minimised);
    // No request to open the file may be left waiting for later.
    EXPECT_EQ(g->shell.ShellOpenPending, 0);
}

}  // namespace
