// settings.ini: the reader's own settings, and the command line over them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/picture_fit.h"
#include "platform/headless/headless.h"
#include "shell/headless_run.h"
#include "shell/user_settings.h"
#include "tiny_game.h"

namespace {

// Rows are parsed independently, so a key the text leaves out, or gives a bad value, shows its
// default: scale 1, empty font, gamepad on, text hook off.
TEST(UserSettings, LinesAndTheirProblems) {
    const struct {
        const char* name;
        const char* text;
        int scale;
        const char* font;
        bool gamepad;
        TextHookMode textHook;
        std::vector<std::string> problems;
    } cases[] = {
        {"empty file keeps the defaults", "", 1, "", true, TextHookMode::Off, {}},
        {"every key", "[advplayer]\nwindow_scale = 3\nfont = /a b/c.ttf\ngamepad = off\ntext_hook = Clipboard\n", 3,
         "/a b/c.ttf", false, TextHookMode::Clipboard, {}},
        {"fit, comments, blanks and CR line ends", "# mine\r\n; also\r\n\r\n  window_scale=Fit  \r\ntext_hook=stdout\r\n", kScaleFit, "",
         true, TextHookMode::Stdout, {}},
        {"a bad line is skipped, the rest applies",
         "window_scale = 4\ngamepad = maybe\nwindow_scale = 2\nnonsense\ncolour = red\n[other]\nfont =\ntext_hook = on\n",
         2, "", true, TextHookMode::Off,
         {"t.ini:1: window_scale wants 1, 2, 3 or fit, not \"4\" (line skipped)",
          "t.ini:2: gamepad wants on or off, not \"maybe\" (line skipped)",
          "t.ini:4: expected key = value, not \"nonsense\" (line skipped)",
          "t.ini:5: unknown key \"colour\" (line skipped)", "t.ini:6: unknown section [other] (line skipped)",
          "t.ini:7: font wants a file name (line skipped)",
          "t.ini:8: text_hook wants off, stdout or clipboard, not \"on\" (line skipped)"}},
        {"the last of a repeated key wins", "window_scale = 2\nwindow_scale = 1\n", 1, "", true, TextHookMode::Off, {}},
    };
    for (const auto& c : cases) {
        // Fresh for each row; values left from the row before would hide a missing default.
        UserSettings s;
        std::vector<std::string> problems;
        // The text is passed in directly; "t.ini" is just the label put before the line number in
        // messages.
        ParseUserSettings(c.text, s, problems, "t.ini");
        EXPECT_EQ(s.windowScale, c.scale) << c.name;
        EXPECT_EQ(s.fontFile, c.font) << c.name;
        EXPECT_EQ(s.gamepad, c.gamepad) << c.name;
        EXPECT_EQ(s.textHook, c.textHook) << c.name;
        EXPECT_EQ(problems, c.problems) << c.name;
    }
}

TEST(UserSettings, FileLocationAndReading) {
    // With false, TinyGame makes just an empty directory and removes it at the end of the test.
    TinyGame tmp({}, false);
    const auto dir = tmp.dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // Nothing has created this path yet: the location is worked out without the file having to
    // exist.
    EXPECT_EQ(UserSettingsPath(), dir / "advplayer" / "settings.ini");
    // A relative XDG_CONFIG_HOME does not count; HOME's .config is used.
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    ::setenv("HOME", "/home/reader", 1);
    EXPECT_EQ(UserSettingsPath(), std::filesystem::path("/home/reader/.config/advplayer/settings.ini"));
    ::unsetenv("XDG_CONFIG_HOME");

    UserSettings s;
    std::vector<std::string> problems;
    // A missing file counts as success and gives no message, so a reader without settings sees no
    // complaint.
    EXPECT_TRUE(LoadUserSettings(dir / "missing.ini", s, problems));
    EXPECT_TRUE(problems.empty());
    // The temporary stream closes at the end of this statement, so both lines are on disk before
    // the load below.
    std::ofstream(dir / "settings.ini") << "window_scale = 2\nbad\n";
    // A bad line does not fail the load: the result is still true and the good line applies.
    EXPECT_TRUE(LoadUserSettings(dir / "settings.ini", s, problems));
    EXPECT_EQ(s.windowScale, 2);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].find((dir / "settings.ini").string() + ":2: "), 0u) << problems[0];
    // Emptied so that the count below can come from the folder alone.
    problems.clear();
    std::filesystem::create_directories(dir / "folder.ini");
    // Something that exists but cannot be read as a file is a failure, unlike a missing file, and
    // leaves one message.
    EXPECT_FALSE(LoadUserSettings(dir / "folder.ini", s, problems));
    EXPECT_EQ(problems.size(), 1u);
}

}  // namespace

namespace {

// --fullscreen and --window win over the screen mode the system file stores, and the program
// leaves the desktop windowed at the end either way.
TEST(UserSettings, ScreenModeFromTheCommandLine) {
    UsePrivateLockDir();
    // One directory serves all the rows: what a run stores there is what the next run starts from,
    // so the order of the rows matters.
    TinyGame game({"%SetInitialize(\"ScreenMode\",\"a\",\"b\",\"c\");%SetMode(11);"});
    const struct {
        // 1 asks for full screen, 0 for a window, and -1 leaves the choice to the stored mode.
        int override;
        int entries;
    } cases[] = {
        {-1, 0},  // nothing stored yet: a window
        {1, 1},   // full screen, which the system file then keeps
        {-1, 1},  // as stored
        {0, 0},   // a window this time, and stored so
        {-1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.override);
        // A new platform for each run starts the entry count from zero again, while the game
        // directory carries the stored mode over.
        HeadlessPlatform hp(game.dir);
        HeadlessOptions o;
        o.frames = 3;
        o.fullScreenOverride = c.override;
        EXPECT_EQ(RunHeadless(hp, o, nullptr), 0);
        // Entries are counted because the final state cannot tell the runs apart: the window has
        // left full screen by then, even where the count is 1.
        EXPECT_EQ(hp.window.fullScreenEntries, c.entries);
        EXPECT_FALSE(hp.window.fullScreen);
    }
}

}  // namespace
