// The demo in a real window twice the picture's size, clicked by xdotool as a player would: a
// click on a choice row there picks the row the same click picks on the picture itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr int kBand = 20;  // the menu bar above the picture, in window units at every size
constexpr int kRowX = 300, kFirstRowY = 400, kRowStep = 24;

void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool IsRow(const std::string& line) { return line.rfind("・", 0) == 0; }

// The text hook's line that follows the first choice's rows, or "" when none came yet.
std::string AfterFirstChoice(const std::vector<std::string>& lines) {
    size_t i = 0;
    while (i < lines.size() && !IsRow(lines[i])) ++i;
    while (i < lines.size() && IsRow(lines[i])) ++i;
    return i < lines.size() ? lines[i] : "";
}

// Headless, the same clicks on the picture itself: through the story, then on `row`.
std::string HeadlessAfterChoice(const std::string& tag, int row) {
    const std::string dir = TempDir("scaled_choice_headless_" + tag);
    {
        std::ofstream in(dir + "/input.txt");
        for (int f = 20; f < 1000; f += 12) in << f << " click 320 300\n";
        for (int f = 1004; f < 1400; f += 12) in << f << " click " << kRowX << ' ' << kFirstRowY + kRowStep * row << '\n';
    }
    const std::string game = GameCopy("scaled_choice_h_" + tag);
    e2e::Run({"sh", "-c", "exec \"$0\" --headless --frames 1400 --input \"$1\" --texthook stdout \"$2\" >\"$3\"",
              PlayerPath(), dir + "/input.txt", game, dir + "/out.txt"},
             {"XDG_RUNTIME_DIR=" + dir});
    return AfterFirstChoice(Lines(dir + "/out.txt"));
}

TEST(DemoWindowScaled, AClickOnAChoiceRowAtTwiceTheSizePicksThatRow) {
    if (const std::string tool = e2e::MissingTool({"Xvfb", "xdotool"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(fs::exists(GamePath() + "/data02.odn")) << "build demo_game first";
    const std::string first = HeadlessAfterChoice("row0", 0), second = HeadlessAfterChoice("row1", 1);
    ASSERT_FALSE(second.empty()) << "the headless run never got past the first choice";
    ASSERT_NE(first, second) << "the rows must lead to different text for this test to mean anything";

    const std::string dir = TempDir("scaled_choice_window");
    std::string number;
    const int xvfb = StartXvfb("1600x1200x24", number);
    ASSERT_GT(xvfb, 0) << "Xvfb did not start";
    const std::vector<std::string> env = {"DISPLAY=:" + number, "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + dir,
                                          "XDG_CONFIG_HOME=" + dir + "/config", "ASAN_OPTIONS=detect_leaks=0"};
    auto x = [&](const std::string& cmd) { e2e::Run({"sh", "-c", cmd + " >/dev/null 2>&1"}, env); };
    auto capture = [&](const std::string& cmd) {
        e2e::Run({"sh", "-c", cmd + " >\"" + dir + "/capture.txt\" 2>/dev/null"}, env);
        const auto lines = Lines(dir + "/capture.txt");
        return lines.empty() ? std::string() : lines[0];
    };
    const int player =
        Spawn({"sh", "-c", "exec \"$0\" --scale 2 --texthook stdout \"$1\" >\"$2\"", PlayerPath(),
               GameCopy("scaled_choice_window_game"), dir + "/out.txt"},
              env);
    ASSERT_GT(player, 0);
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        window = capture("xdotool search --onlyvisible --name .");
        if (window.empty()) Sleep(0.1);
    }
    EXPECT_FALSE(window.empty()) << "no game window";
    std::string size;
    for (int i = 0; i < 20 && size.find("1280x980") == std::string::npos; ++i) {
        const auto lines = (e2e::Run({"sh", "-c", "xdotool getwindowgeometry " + window + " >\"" + dir + "/geometry.txt\""}, env),
                            Lines(dir + "/geometry.txt"));
        size = lines.size() > 2 ? lines[2] : "";
        if (size.find("1280x980") == std::string::npos) Sleep(0.1);
    }
    EXPECT_NE(size.find("1280x980"), std::string::npos) << "not twice the picture with the band above: " << size;
    x("xdotool windowfocus --sync " + window);
    // A picture point to the window's coordinates: twice as far, below the band. The pointer
    // jumps there and presses at once, as a tap on a touch screen does.
    auto click = [&](int px, int py) {
        x("xdotool mousemove --window " + window + " " + std::to_string(2 * px) + " " + std::to_string(kBand + 2 * py) +
          " click 1");
    };
    auto waitFor = [&](const std::function<bool()>& ok, double seconds, const std::function<void()>& meanwhile) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!ok()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (meanwhile) meanwhile();
            Sleep(0.3);
        }
        return true;
    };
    // Through the title, then Ctrl held skips the pages up to the rows.
    const auto said = [&] { return Lines(dir + "/out.txt"); };
    EXPECT_TRUE(waitFor([&] { return !said().empty(); }, 30, [&] { click(320, 300); })) << "the title took no click";
    x("xdotool keydown Control_L");
    const bool rows = waitFor([&] { const auto l = said(); return !l.empty() && IsRow(l.back()); }, 60, nullptr);
    x("xdotool keyup Control_L");
    EXPECT_TRUE(rows) << "the first choice never showed";
    if (rows) {
        Sleep(0.5);
        click(kRowX, kFirstRowY + kRowStep);
        EXPECT_TRUE(waitFor([&] { return !AfterFirstChoice(said()).empty(); }, 10, nullptr))
            << "the click on the second row picked nothing";
        EXPECT_EQ(AfterFirstChoice(said()), second) << "the click picked another row";
    }
    kill(player, SIGTERM);
    WaitFor(player, 10);
    kill(xvfb, SIGTERM);
    WaitFor(xvfb, 5);
}

}  // namespace
