// Dialog 115: the working copy, its independent rows, and the screen mode switched only by OK.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/game.h"
#include "ui/input.h"
#include "ui/menu_dialogs.h"
#include "ui/settings_dialog.h"

namespace {

// Drives the settings dialog by control id at three depths. The first test clicks on
// SettingsDialogLogic alone and reads its working copy. The SettingsApply tests end the dialog and
// hand the copy to ApplySettingsCopy, with a window that counts its mode switches. The last ones
// go through RunCommand or OpenSettingsDialog, where queued actions stand in for the user. Ids 1
// and 2 end the dialog as OK and Cancel, and the live settings may change only after a 1.
TEST(SettingsDialog, RowsStayIndependentAndControlsEditTheCopy) {
    Settings live;  // text speed 2, read text 1, skip read only 1, auto speed 1
    const struct {
        const char* name;
        std::vector<int> clicks;
        // Ids in neither list are not checked. The "ids of no control" case shows the starting
        // marks: 1129, 1132, 1134, 1136 and 1140.
        std::vector<int> marked, unmarked;
    } cases[] = {
        {"whole page, then read messages only", {1127, 1134}, {1127, 1132, 1134, 1136}, {1128, 1129, 1133, 1131}},
        {"skip everything, then show read text at once", {1133, 1131}, {1129, 1131, 1133}, {1132, 1134}},
        {"speed row last", {1132, 1133, 1130}, {1130, 1132, 1133}, {1127, 1131, 1134}},
        {"auto speed is a row of its own", {1135, 1128}, {1135, 1128, 1132, 1134}, {1136, 1137}},
        {"check boxes flip", {1138, 1139, 1142}, {1139}, {1138, 1142}},
        {"flipped twice", {1139, 1139}, {1138, 1142}, {1139}},
        {"screen mode", {1141}, {1141}, {1140}},
        {"screen mode back", {1141, 1140}, {1140}, {1141}},
        {"ids of no control", {0, 3, 1126, 1143, -1}, {1129, 1132, 1134, 1136, 1140}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsDialogLogic d(live);
        for (int id : c.clicks) d.Click(id);
        for (int id : c.marked) EXPECT_TRUE(d.Marked(id)) << id;
        for (int id : c.unmarked) EXPECT_FALSE(d.Marked(id)) << id;
        // No click in these cases may end the dialog, not even 0 and 3, the neighbours of OK and
        // Cancel.
        EXPECT_FALSE(d.Ended());
    }
    SettingsDialogLogic d(live);
    d.Click(1127);
    d.Click(1134);
    EXPECT_EQ(d.Copy().TextSpeed, 0);
    EXPECT_EQ(d.Copy().SkipReadOnly, 1);
    EXPECT_EQ(d.Copy().ReadTextDisplay, 1);
    EXPECT_EQ(live.TextSpeed, 2);  // only the copy changed
}

// A desktop that may refuse full screen.
class RefusingWindow : public HeadlessWindow {
public:
    // A refusal is counted but returns before fullScreen is written, so the flag keeps telling the
    // mode really in force. Going back to a window is never refused.
    bool SetFullScreen(bool on) override {
        ++calls;
        if (on && refuse) return false;
        fullScreen = on;
        return true;
    }
    bool refuse = false;
    int calls = 0;
};

// Members are destroyed in reverse order: the game first, then the platform it was built on, and
// last the window that the platform points to. Keep the declarations in this order.
class SettingsApply : public ::testing::Test {
protected:
    void SetUp() override {
        plat = std::make_unique<HeadlessPlatform>(std::filesystem::temp_directory_path());
        plat->platform.window = &window;
        g = std::make_unique<Game>(plat->platform);
    }
    RefusingWindow window;
    std::unique_ptr<HeadlessPlatform> plat;
    std::unique_ptr<Game> g;
};

TEST_F(SettingsApply, OkSwitchesTheScreenOnceAndOnlyWhenItChanged) {
    const struct {
        const char* name;
        std::vector<int> clicks;
        bool ok;
        // calls is the number of SetFullScreen requests expected. There and back (1141, 1140)
        // expects 0, because only the final choice is compared with the live setting.
        int startFull, calls, endFull;
    } cases[] = {
        {"OK without changes", {}, true, 0, 0, 0},
        {"OK to full screen", {1141}, true, 0, 1, 1},
        {"OK to a window", {1140}, true, 1, 1, 0},
        {"there and back before OK", {1141, 1140}, true, 0, 0, 0},
        {"Cancel after a change", {1141}, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.calls = 0;
        // Window and setting start in agreement, so a switch can only come from the dialog's copy.
        window.fullScreen = c.startFull;
        g->settings.FullScreen = uint8_t(c.startFull);
        g->settings.MovieAutoPlay = 1;
        g->settings.TextSpeed = 2;
        SettingsDialogLogic d(g->settings);
        // Text speed goes from 2 to 1 in each case, which shows whether the copy was applied even
        // when the screen mode stays put.
        d.Click(1128);
        for (int id : c.clicks) d.Click(id);
        d.Click(c.ok ? 1 : 2);
        ASSERT_TRUE(d.Ended());
        if (d.Result() == 1) ApplySettingsCopy(*g, d.Copy());
        EXPECT_EQ(window.calls, c.calls);
        EXPECT_EQ(window.fullScreen, c.endFull == 1);
        EXPECT_EQ(g->settings.FullScreen, c.endFull);
        EXPECT_EQ(g->settings.TextSpeed, c.ok ? 1 : 2);
        EXPECT_EQ(g->settings.MovieAutoPlay, 1);  // not the dialog's
    }
}

// The copy asks for full screen, but the stored setting must follow what the window did, so it
// stays 0.
TEST_F(SettingsApply, ARefusedFullScreenLeavesTheSettingTrue) {
    window.refuse = true;
    SettingsDialogLogic d(g->settings);
    d.Click(1141);
    d.Click(1139);
    d.Click(1);
    ApplySettingsCopy(*g, d.Copy());
    EXPECT_EQ(g->settings.FullScreen, 0);
    EXPECT_FALSE(window.fullScreen);
    EXPECT_EQ(g->settings.SimplifiedEffects, 1);  // the rest still applies
}

TEST_F(SettingsApply, TheMenuCommandRunsDialog115OnItsControls) {
    const struct {
        const char* name;
        std::vector<DialogAction> actions;
        // Expected values after the command. In the Cancel case 1127 and 1133 alter only the copy,
        // so the defaults 2 and 1 remain.
        int textSpeed, skip, full, switches;
    } cases[] = {
        {"rows and screen mode, then OK",
         {{DialogAction::Click, 1127}, {DialogAction::Click, 1134}, {DialogAction::Click, 1141}, {DialogAction::Click, 1}},
         0, 1, 1, 1},
        {"the same, then Cancel",
         {{DialogAction::Click, 1127}, {DialogAction::Click, 1133}, {DialogAction::Click, 1141}, {DialogAction::Click, 2}},
         2, 1, 0, 0},
        {"closed without a button", {{DialogAction::Click, 1130}}, 2, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g->settings = Settings{};
        window.fullScreen = false;
        window.calls = 0;
        plat->dialogs.log.clear();
        // If the queue runs out before a 1 or 2, as in the last case, the dialog counts as
        // cancelled.
        for (const DialogAction& a : c.actions) plat->dialogs.queued.push_back(a);
        g->RenderEnabled = 1;
        EXPECT_TRUE(RunCommand(*g, 40062));
        EXPECT_EQ(g->settings.TextSpeed, c.textSpeed);
        EXPECT_EQ(g->settings.SkipReadOnly, c.skip);
        EXPECT_EQ(g->settings.FullScreen, c.full);
        EXPECT_EQ(window.calls, c.switches);
        EXPECT_EQ(g->RenderEnabled, 1);
        // One open and one close are expected however the dialog ends; the log is cleared above
        // because it would otherwise carry over between cases.
        EXPECT_EQ(plat->dialogs.log, (std::vector<std::string>{"open 115", "close 115"}));
    }
    EXPECT_TRUE(DialogAvailable(40062));
    EXPECT_TRUE(DialogAvailable(40005));
}

TEST_F(SettingsApply, WithoutAWindowTheDialogCountsAsCancelled) {
    // 3 differs from the default of 2, so a reset to defaults would be noticed as well as an
    // applied copy.
    g->settings.TextSpeed = 3;
    g->RenderEnabled = 1;
    EXPECT_TRUE(OpenSettingsDialog(*g));
    EXPECT_EQ(g->settings.TextSpeed, 3);
    EXPECT_EQ(window.calls, 0);
    EXPECT_EQ(g->RenderEnabled, 1);
}

}  // namespace
