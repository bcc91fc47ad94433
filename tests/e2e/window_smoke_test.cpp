// The real program in a window on a virtual X display: it starts on the demo, shows the
// first message after a click on the title, and quits through Escape and the confirmation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "archive/format/png_io.h"
#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

bool OnPath(const std::string& tool) {
    return e2e::Run({"sh", "-c", "command -v " + tool + " >/dev/null"}) == 0;
}

void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

TEST(DemoWindow, FirstMessageShowsAndEscapeQuits) {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(fs::exists(GamePath() + "/data02.odn")) << "build demo_game first";
    std::string game = GameCopy("window");
    std::string dir = fs::path(game).parent_path().string();

    // Xvfb picks a free display itself and tells us its number, so no other server is mistaken
    // for ours.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    ASSERT_GT(xvfb, 0);
    std::string number;
    for (char c; ::read(fds[0], &c, 1) == 1 && c != '\n';) number.push_back(c);
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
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

    int player = Spawn({PlayerPath(), game}, env);
    ASSERT_GT(player, 0);
    // The title menu waits for its start item; the first message types out a few seconds later.
    Sleep(4);
    e2e::Run({"xdotool", "mousemove", "320", "310", "click", "1"}, env);
    Sleep(8);
    std::string shot = dir + "/first_message.png";
    EXPECT_EQ(e2e::Run({"import", "-window", "root", shot}, env), 0);
    int w = 0, h = 0, ch = 0;
    std::vector<uint8_t> px;
    if (odn::ReadPng(shot, w, h, ch, px)) {
        size_t lit = 0;
        for (uint8_t v : px) lit += v > 40;
        EXPECT_GT(lit, px.size() / 4) << "the screenshot is mostly dark: nothing was drawn";
    } else {
        ADD_FAILURE() << "no screenshot";
    }

    // The game polls the keyboard once a frame, so the key is held for a few frames.
    e2e::Run({"xdotool", "keydown", "Escape"}, env);
    Sleep(0.3);
    e2e::Run({"xdotool", "keyup", "Escape"}, env);
    Sleep(1);
    e2e::Run({"xdotool", "key", "y"}, env);
    int status = WaitFor(player, 15);
    EXPECT_EQ(status, 0) << "advplayer did not quit through Escape and the confirmation";
    kill(xvfb, SIGTERM);
    WaitFor(xvfb, 5);
}

}  // namespace
