// Auto mode, switched on from the menu bar, reads on by itself; without it the page waits.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// The last frame's command counter and block.
FrameLine Last(const Trace& t) { return t.frames.empty() ? FrameLine{} : t.frames.back(); }

TEST(DemoAutoMode, ReadsOnWithoutClicksOnceSwitchedOn) {
    if (!fs::exists(PlayerPath()) || !fs::exists(GamePath() + "/data02.odn"))
        FAIL() << "build advplayer and demo_game first (" << GamePath() << ")";
    const std::string game = GameCopy("auto_mode");

    // Click through the title until the first page waits for the reader.
    std::vector<std::string> clicks = {"1 answer yes"};
    for (int f = 20; f < 3000; f += 12) clicks.push_back(std::to_string(f) + " click 320 300");
    Result probe = PlayHeadless(TempDir("auto_probe"), game, clicks, 3000);
    // A page that waits for the reader: three frames in a message mode with nothing running.
    int firstPage = -1;
    const auto& fr = probe.trace.frames;
    auto waits = [](const FrameLine& f) { return (f.mode == 0 || f.mode == 1) && f.run == 0 && f.effect == 0; };
    for (size_t i = 0; i + 2 < fr.size() && firstPage < 0; ++i) {
        if (fr[i].block >= 100 && waits(fr[i]) && waits(fr[i + 1]) && waits(fr[i + 2]) &&
            fr[i + 2].counter == fr[i].counter)
            firstPage = fr[i].frame;
    }
    ASSERT_GT(firstPage, 0) << "no message page waited for a click";

    std::vector<std::string> input = {"1 answer yes"};
    for (int f = 20; f < firstPage; f += 12) input.push_back(std::to_string(f) + " click 320 300");
    const int frames = firstPage + 900;  // about 30 seconds of reading
    Result waiting = PlayHeadless(TempDir("auto_off"), game, input, frames);
    input.push_back(std::to_string(firstPage + 1) + " menu 40046");
    Result automatic = PlayHeadless(TempDir("auto_on"), game, input, frames);

    ASSERT_EQ(waiting.exitCode, 0);
    ASSERT_EQ(automatic.exitCode, 0);
    const FrameLine still = Last(waiting.trace), moved = Last(automatic.trace);
    // Without auto mode nothing moves once the clicks stop: the last 600 frames wait on one page.
    int stopped = -1;
    for (const auto& f : waiting.trace.frames)
        if (f.frame == frames - 600) stopped = f.counter;
    EXPECT_EQ(still.counter, stopped);
    // With it, the page turned by itself and the script went on.
    EXPECT_TRUE(moved.block != still.block || moved.counter > still.counter)
        << "block " << moved.block << " counter " << moved.counter << " against " << still.block << " "
        << still.counter;
}

}  // namespace
