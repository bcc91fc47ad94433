// The real program in a window on a virtual X display: it starts on the demo, shows the
// first message after a click on the title, and quits through Escape and the confirmation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "archive/format/png_io.h"
#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {


void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

TEST(DemoWindow, FirstMessageShowsAndEscapeQuits) {
    if (const std::string tool = e2e::MissingTool({"Xvfb", "xdotool", "import"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(fs::exists(GamePath() + "/data02.odn")) << "build demo_game first";
    std::string game = GameCopy("window");
    std::string dir = fs::path(game).parent_path().string();

    std::string number;
    int xvfb = StartXvfb("800x600x24", number);
    ASSERT_GT(xvfb, 0) << "Xvfb did not start";
    const int display = std::stoi(number);
    const std::string disp = ":" + number;
    // The desktop libraries (D-Bus, fontconfig's caches) keep allocations until the process
    // ends; under the leak checker they would turn a clean exit into 1.
    std::vector<std::string> env = {"DISPLAY=" + disp, "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + dir,
                                    "ASAN_OPTIONS=detect_leaks=0"};
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        up = fs::exists("/tmp/.X11-unix/X" + std::to_string(display));
        if (!up) Sleep(0.05);
    }
    ASSERT_TRUE(up) << "Xvfb did not start";

    // The text hook says when the first message is up.
    const std::string said = dir + "/said.txt";
    int player = Spawn({"sh", "-c", "exec \"$0\" --texthook stdout \"$1\" >\"$2\"", PlayerPath(), game, said}, env);
    ASSERT_GT(player, 0);
    auto waitFor = [](const std::function<bool()>& ok, double seconds, const std::function<void()>& meanwhile) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!ok()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (meanwhile) meanwhile();
            Sleep(0.25);
        }
        return true;
    };
    std::string window;
    const std::string found = dir + "/window.txt";
    EXPECT_TRUE(waitFor([&] {
        e2e::Run({"sh", "-c", "xdotool search --onlyvisible --name . >\"$0\" 2>/dev/null", found}, env);
        std::ifstream in(found);
        return bool(std::getline(in, window)) && !window.empty();
    }, 10, nullptr)) << "no game window";
    // The title takes its start item (at 320, 300 of the picture, below the band) once it has
    // shown complete; until then a click does nothing.
    EXPECT_TRUE(waitFor([&] { return fs::exists(said) && fs::file_size(said) > 0; }, 30,
                        [&] { e2e::Run({"xdotool", "mousemove", "--window", window, "320", "320", "click", "1"}, env); }))
        << "the first message never came";
    std::string shot = dir + "/first_message.png";
    // Mostly lit once the message window and the scene are on the screen.
    auto lit = [&] {
        int w = 0, h = 0, ch = 0;
        std::vector<uint8_t> px;
        if (e2e::Run({"import", "-window", "root", shot}, env) != 0 || !odn::ReadPng(shot, w, h, ch, px)) return false;
        size_t n = 0;
        for (uint8_t v : px) n += v > 40;
        return n > px.size() / 4;
    };
    EXPECT_TRUE(waitFor(lit, 15, nullptr)) << "the screen stayed mostly dark: nothing was drawn";

    // The game polls the keyboard once a frame, so the key is held for a few frames; the box
    // that asks dims the picture.
    const uint64_t before = [&] {
        int w = 0, h = 0, ch = 0;
        std::vector<uint8_t> px;
        return odn::ReadPng(shot, w, h, ch, px) ? Fnv1a(px.data(), px.size()) : 0;
    }();
    e2e::Run({"xdotool", "keydown", "Escape"}, env);
    Sleep(0.3);
    e2e::Run({"xdotool", "keyup", "Escape"}, env);
    const std::string boxShot = dir + "/box.png";
    EXPECT_TRUE(waitFor([&] {
        int w = 0, h = 0, ch = 0;
        std::vector<uint8_t> px;
        return e2e::Run({"import", "-window", "root", boxShot}, env) == 0 && odn::ReadPng(boxShot, w, h, ch, px) &&
               Fnv1a(px.data(), px.size()) != before;
    }, 10, nullptr)) << "Escape asked nothing";
    Sleep(0.3);  // the box's first frame has been seen with the key up
    e2e::Run({"xdotool", "key", "y"}, env);
    int status = WaitFor(player, 15);
    EXPECT_EQ(status, 0) << "advplayer did not quit through Escape and the confirmation";
    kill(xvfb, SIGTERM);
    WaitFor(xvfb, 5);
}

}  // namespace
