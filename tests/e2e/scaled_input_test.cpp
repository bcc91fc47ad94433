// Headless --scale: positions given on a picture N times larger land on the picture pixel the
// window at that scale would map them to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr int kFrames = 1400;

struct Run_ {
    int exitCode = -1;
    std::string trace;
};

Run_ Play(const std::string& dir, const std::string& game, int scale, int factor, int rowPick, int offset) {
    std::ofstream in(dir + "/input.txt");
    in << "1 answer yes\n";
    // Clicks that only advance the text, then one on a choice row, all given at `factor`.
    for (int f = 20; f < 1000; f += 12) in << f << " click " << 320 * factor << ' ' << 300 * factor << '\n';
    // From then on every click is on the row, so the first choice takes it whenever it shows.
    for (int f = 1000; f < kFrames; f += 12)
        in << f << " click " << 300 * factor + offset << ' ' << (400 + 24 * rowPick) * factor + offset << '\n';
    in.close();
    fs::remove(game + "/data07.odn");
    std::vector<std::string> argv = {PlayerPath(), "--headless", "--input", dir + "/input.txt", "--frames",
                                     std::to_string(kFrames), "--trace", dir + "/trace.txt", "--seed", "7"};
    if (scale != 1) argv.insert(argv.end(), {"--scale", std::to_string(scale)});
    argv.push_back(game);
    Run_ r;
    r.exitCode = e2e::Run(argv, {"XDG_RUNTIME_DIR=" + dir});
    std::ifstream t(dir + "/trace.txt");
    r.trace.assign(std::istreambuf_iterator<char>(t), std::istreambuf_iterator<char>());
    return r;
}

TEST(ScaledInput, AClickAtTwiceTheSizeLandsWhereTheSameClickAtOneLands) {
    if (!fs::exists(PlayerPath()) || !fs::exists(GamePath() + "/data02.odn"))
        FAIL() << "build advplayer and demo_game first";
    const std::string dir = TempDir("scaled_input");
    const std::string game = GameCopy("scaled_input");

    const Run_ plain = Play(dir, game, 1, 1, 1, 0);
    ASSERT_EQ(plain.exitCode, 0);
    ASSERT_NE(plain.trace.find(" mode=5 "), std::string::npos) << "the demo's first choice moved";
    const Run_ other = Play(dir, game, 1, 1, 0, 0);
    ASSERT_NE(other.trace, plain.trace) << "the rows must lead to different scenes for this test to mean anything";

    // Every window pixel over a picture pixel maps to it: both corners of the 2x2 block.
    for (int offset : {0, 1}) {
        const Run_ scaled = Play(dir, game, 2, 2, 1, offset);
        EXPECT_EQ(scaled.exitCode, 0);
        EXPECT_EQ(scaled.trace, plain.trace) << "offset " << offset;
    }
    const Run_ triple = Play(dir, game, 3, 3, 1, 2);
    EXPECT_EQ(triple.trace, plain.trace);
    // Without the option the same numbers lie beside the picture and pick nothing.
    const Run_ unscaled = Play(dir, game, 1, 2, 1, 0);
    EXPECT_NE(unscaled.trace, plain.trace);
}

}  // namespace
