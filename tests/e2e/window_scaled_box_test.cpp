// The demo's quit box in a real window at 1x, 2x and full screen: the box grows with the picture
// as the dialogs do, instead of staying a small 1x box in the middle of a large picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr int kScreenW = 1600, kScreenH = 1200;

void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

class DemoWindowBox : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string tool = e2e::MissingTool({"Xvfb", "xdotool", "import"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(fs::exists(GamePath() + "/data02.odn")) << "build demo_game first";
        runDir = TempDir("window_scaled_box");
        std::string number;
        xvfb = StartXvfb(std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24", number);
        ASSERT_GT(xvfb, 0) << "Xvfb did not start";
        env = {"DISPLAY=:" + number, "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runDir,
               "XDG_CONFIG_HOME=" + runDir + "/config", "ASAN_OPTIONS=detect_leaks=0"};
    }
    void TearDown() override {
        if (player > 0) {
            kill(player, SIGKILL);
            WaitFor(player, 5);
        }
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            WaitFor(xvfb, 5);
        }
    }

    void X(const std::string& cmd) { e2e::Shell(cmd, env); }
    std::string Capture(const std::string& cmd) { return e2e::ShellLine(cmd, env, runDir + "/capture.txt"); }
    // The whole screen, top-down RGB.
    std::vector<uint8_t> Screen() {
        const std::string file = runDir + "/screen.rgb";
        fs::remove(file);
        X("import -window root -depth 8 rgb:" + file);
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> px((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return px.size() == size_t(kScreenW) * kScreenH * 3 ? px : std::vector<uint8_t>{};
    }
    // Pixels of the colour the boxes are filled with; the dimmed picture has none of it.
    static size_t BoxPixels(const std::vector<uint8_t>& px) {
        size_t n = 0;
        for (size_t i = 0; i + 2 < px.size(); i += 3) n += px[i] == 240 && px[i + 1] == 240 && px[i + 2] == 240;
        return n;
    }
    bool WaitUntil(const std::function<bool()>& ok, double seconds) { return e2e::WaitUntil(ok, seconds, 0.1); }

    // Plays with `options`, asks to quit from the menu bar and measures the box; 0 when no box came.
    size_t QuitBoxArea(const std::vector<std::string>& options, const std::string& tag) {
        std::vector<std::string> argv = {PlayerPath()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(GameCopy("window_scaled_box_" + tag));
        player = Spawn(argv, env);
        EXPECT_GT(player, 0);
        std::string window;
        WaitUntil([&] { return !(window = Capture("xdotool search --onlyvisible --name .")).empty(); }, 10);
        EXPECT_FALSE(window.empty()) << "no game window";
        if (window.empty()) return 0;
        X("xdotool windowfocus --sync " + window);
        // The title has come up once the middle of the screen is no longer black.
        WaitUntil([&] {
            const auto px = Screen();
            const size_t mid = (size_t(kScreenH / 2) * kScreenW + kScreenW / 2) * 3;
            return !px.empty() && (px[mid] | px[mid + 1] | px[mid + 2]) != 0;
        }, 20);
        Sleep(1);
        const size_t before = BoxPixels(Screen());
        X("xdotool key alt+d");
        Sleep(0.5);
        X("xdotool key x");
        // Laid out over a frame or two; the size holds once two looks agree.
        size_t area = 0, last = 0;
        WaitUntil([&] {
            last = area;
            area = BoxPixels(Screen());
            return area > before + 1000 && area == last;
        }, 10);
        EXPECT_GT(area, before + 1000) << "no quit box";
        X("xdotool key n");
        kill(player, SIGTERM);
        WaitFor(player, 10);
        player = -1;
        return area > before ? area - before : 0;
    }

    std::string runDir;
    std::vector<std::string> env;
    int xvfb = -1, player = -1;
};

TEST_F(DemoWindowBox, QuitBoxGrowsWithTheWindowAsTheDialogsDo) {
    const size_t base = QuitBoxArea({"--scale", "1"}, "1x");
    ASSERT_GT(base, 0u);
    // The dialogs' factor: the display over 640 x 500 (the picture and the band).
    const struct {
        const char* name;
        std::vector<std::string> options;
        double factor;
    } cases[] = {
        {"twice the picture", {"--scale", "2"}, std::min(1280 / 640.0, 980 / 500.0)},
        {"full screen", {"--fullscreen"}, std::min(double(kScreenW) / 640, double(kScreenH) / 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double ratio = double(QuitBoxArea(c.options, c.name[0] == 't' ? "2x" : "full")) / double(base);
        const double want = c.factor * c.factor;
        EXPECT_NEAR(ratio, want, want * 0.15) << "the box's area against the 1x box's";
    }
}

}  // namespace
