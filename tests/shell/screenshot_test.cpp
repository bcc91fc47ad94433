// Where F12 puts the picture, what it is called, and that the file holds the picture shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/format/png_io.h"
#include "shell/screenshot.h"

namespace fs = std::filesystem;

namespace {

// Changes one environment variable for the length of a scope. The constructor keeps the old value
// and the destructor puts it back, also when an ASSERT leaves the test early.
struct Env {
    const char* name;
    std::string old;
    // Tells a variable that was unset from one that was set but empty, so that each comes back as
    // it was.
    bool had;
    explicit Env(const char* n) : name(n), had(std::getenv(n) != nullptr) { if (had) old = std::getenv(n); }
    ~Env() { had ? setenv(name, old.c_str(), 1) : unsetenv(name); }
    // An empty string removes the variable instead of setting it to nothing.
    void Set(const std::string& v) { v.empty() ? unsetenv(name) : setenv(name, v.c_str(), 1); }
};

}  // namespace

TEST(Screenshot, FolderFollowsTheDesktopsPicturesSetting) {
    Env home("HOME"), pictures("XDG_PICTURES_DIR"), config("XDG_CONFIG_HOME");
    // The process number keeps test runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("adv_shot_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "cfg");
    std::ofstream(root / "cfg" / "user-dirs.dirs") << "# written by xdg-user-dirs\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    home.Set((root / "home").string());
    // The cases go down the order of preference: the environment variable, then the line in
    // user-dirs.dirs with $HOME filled in, then Pictures under the home folder. A relative path in
    // the variable is passed over, so the fourth case ends like the third.
    const struct {
        std::string pictures, config, want;
    } cases[] = {
        {(root / "pics").string(), (root / "cfg").string(), (root / "pics" / "advplayer").string()},
        {"", (root / "cfg").string(), (root / "home" / "Bilder" / "advplayer").string()},
        {"", (root / "none").string(), (root / "home" / "Pictures" / "advplayer").string()},
        {"relative/pics", (root / "none").string(), (root / "home" / "Pictures" / "advplayer").string()},
    };
    for (const auto& c : cases) {
        pictures.Set(c.pictures);
        config.Set(c.config);
        EXPECT_EQ(ScreenshotFolder().string(), c.want) << c.pictures << " / " << c.config;
    }
    fs::remove_all(root);
}

TEST(Screenshot, NamesCarryTheGameAndTheTime) {
    Env tz("TZ");
    tz.Set("UTC");
    // Makes the C library take up the changed TZ, so the expected names do not depend on the zone
    // of the machine.
    tzset();
    const std::time_t t = 1797000000;  // 2026-12-11 14:40:00 UTC
    // The count is left out of the name when it is 1 and added behind the time from there on, as
    // -3 below. A game without a name gets advplayer in its place.
    EXPECT_EQ(ScreenshotName("shiosai", t, 1), "shiosai-20261211-144000.png");
    EXPECT_EQ(ScreenshotName("shiosai", t, 3), "shiosai-20261211-144000-3.png");
    EXPECT_EQ(ScreenshotName("", t, 1), "advplayer-20261211-144000.png");
}

TEST(Screenshot, WritesThePictureAndFallsBackToHome) {
    Env home("HOME"), pictures("XDG_PICTURES_DIR");
    const fs::path root = fs::temp_directory_path() / ("adv_shot_w_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    home.Set((root / "home").string());
    pictures.Set((root / "pics").string());

    std::vector<uint8_t> bgr(640 * 480 * 3);
    // Neighbouring bytes differ by 7, so a swap of colour channels or a shift by a byte would show
    // in the comparison.
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t(i * 7);
    std::string where;
    ASSERT_TRUE(SaveScreenshot("game", bgr.data(), where)) << where;
    EXPECT_EQ(fs::path(where).parent_path(), root / "pics" / "advplayer");
    int w = 0, h = 0, ch = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(odn::ReadPng(where, w, h, ch, px));
    ASSERT_EQ(w * h * ch, 640 * 480 * 3);
    // The file holds RGB while the input is in the frame buffer's layout, so the pixels are
    // compared after the same conversion.
    EXPECT_EQ(px, odn::FrameBufferToRgb(bgr.data()));

    // A second one in the same second does not overwrite the first.
    std::string second;
    ASSERT_TRUE(SaveScreenshot("game", bgr.data(), second));
    EXPECT_NE(second, where);

    // A pictures folder that cannot be made (a file is in the way) leaves the home folder.
    std::ofstream(root / "blocked") << "x";
    pictures.Set((root / "blocked").string());
    ASSERT_TRUE(SaveScreenshot("game", bgr.data(), where)) << where;
    // The fallback is the home folder itself, with no advplayer folder below it.
    EXPECT_EQ(fs::path(where).parent_path(), root / "home");
    fs::remove_all(root);
}
