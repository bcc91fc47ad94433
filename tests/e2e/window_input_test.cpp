// The demo in a real window on a virtual X display, driven by xdotool as a player would: the
// window shows exactly the picture the headless run composes, the pointer and keys reach the
// game as the window reports them, and the menu bar answers Alt + its access keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "archive/format/png_io.h"
#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kBand = 20;  // the menu bar above the picture

void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }


struct Box {
    int x, y, w, h;
};

// Top-down RGB, 640 x 480.
using Picture = std::vector<uint8_t>;

size_t Differing(const Picture& a, const Picture& b, Box r = {0, 0, kW, kH}) {
    if (a.size() != size_t(kW * kH * 3) || b.size() != a.size()) return size_t(r.w) * r.h;
    size_t n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const size_t i = (size_t(y) * kW + x) * 3;
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        }
    return n;
}

class DemoWindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string tool = e2e::MissingTool({"Xvfb", "xdotool", "import"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(fs::exists(GamePath() + "/data02.odn")) << "build demo_game first";
        // Each test of this fixture runs as a process of its own, side by side with the other:
        // folders, game copies and the lock folder are its own.
        // Suites share test names (the full-HD one repeats a test), so the suite is in the tag too.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tag = std::string(info->test_suite_name()) + "_" + info->name();
        runDir = TempDir("window_input_" + tag);
        std::string number;
        xvfb = StartXvfb(std::to_string(screenW) + "x" + std::to_string(screenH) + "x24", number);
        ASSERT_GT(xvfb, 0) << "Xvfb did not start";
        env = {"DISPLAY=:" + number, "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runDir,
               "ASAN_OPTIONS=detect_leaks=0"};
    }
    void TearDown() override {
        if (player > 0) WaitFor(player, 0);
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            WaitFor(xvfb, 5);
        }
    }

    void StartWindow() {
        gameDir = GameCopy("window_input_window_" + tag);
        player = Spawn({PlayerPath(), gameDir}, env);
        ASSERT_GT(player, 0);
        for (int i = 0; i < 100 && window.empty(); ++i) {
            window = Capture("xdotool search --onlyvisible --name .");
            if (window.empty()) Sleep(0.1);
        }
        ASSERT_FALSE(window.empty()) << "no game window";
        X("xdotool windowfocus --sync " + window);
    }

    // The same run headless, its picture at `frame`.
    Picture Headless(const std::vector<std::string>& input, int frame) {
        const std::string dir = TempDir("window_input_headless_" + tag + std::to_string(serial++));
        const Result r = PlayHeadless(dir, GameCopy("window_input_h_" + tag), input, frame, std::to_string(frame));
        EXPECT_EQ(r.exitCode, 0);
        char name[32];
        std::snprintf(name, sizeof name, "/frame%06d.png", frame);
        int w = 0, h = 0, ch = 0;
        std::vector<uint8_t> px;
        if (!odn::ReadPng(dir + name, w, h, ch, px) || w != kW || h != kH || ch < 3) {
            ADD_FAILURE() << "no headless picture at frame " << frame;
            return {};
        }
        Picture out(size_t(kW) * kH * 3);
        for (size_t i = 0; i < size_t(kW) * kH; ++i)
            for (int c = 0; c < 3; ++c) out[i * 3 + c] = px[i * size_t(ch) + c];
        return out;
    }

    // The whole window as it is on the screen now, top-down RGB: the band, then the picture.
    std::vector<uint8_t> WholeWindow() {
        const std::string file = runDir + "/window.rgb";
        fs::remove(file);
        X("import -window " + window + " -depth 8 rgb:" + file);
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.size() != size_t(kW) * (kH + kBand) * 3) return {};
        return all;
    }
    // The picture part of the window.
    Picture Window() {
        const std::vector<uint8_t> all = WholeWindow();
        if (all.empty()) return {};
        return Picture(all.begin() + kW * kBand * 3, all.end());
    }

    // Polls the window until `ok` holds for its picture (true) or time runs out (false).
    bool WaitForWindow(const std::function<bool(const Picture&)>& ok, double seconds, Picture* last = nullptr) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        Picture p;
        do {
            p = Window();
            if (!p.empty() && ok(p)) {
                if (last) *last = p;
                return true;
            }
            Sleep(0.1);
        } while (std::chrono::steady_clock::now() < until);
        if (last) *last = p;
        return false;
    }

    void X(const std::string& cmd) { e2e::Shell(cmd, env); }
    std::string Capture(const std::string& cmd) { return e2e::ShellLine(cmd, env, runDir + "/out.txt"); }
    // xdotool at a point of the picture.
    void MoveTo(int x, int y) {
        X("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y + kBand));
    }

    // Full screen has no band: the bar drops down while the pointer is at the top edge, stays
    // while its menu is open, and goes when the pointer leaves.
    void FullScreenBarFollowsThePointer();

    std::string runDir, window, tag, gameDir;
    std::vector<std::string> env;
    int xvfb = -1, player = -1, serial = 0;
    int screenW = 800, screenH = 600;
};

// The same on a full-HD screen, where the picture is scaled by a fraction and boxed at the sides.
class DemoWindowInputFullHd : public DemoWindowInput {
protected:
    DemoWindowInputFullHd() {
        screenW = 1920;
        screenH = 1080;
    }
};

// The title waits for a click; after one the first page types out and waits. The message
// window's buttons sit at y 353..377, the hide button at x 608..632.
constexpr Box kHideButton{608, 353, 24, 24};
constexpr Box kMessageText{20, 385, 560, 85};

TEST_F(DemoWindowInput, WindowShowsTheHeadlessPictureAndFollowsPointerKeysAndMenu) {
    const Picture title = Headless({}, 150);
    const Picture hovered = Headless({"150 click 320 300", "160 move 620 365"}, 500);
    const Picture page = Headless({"150 click 320 300"}, 500);
    const Picture hidden = Headless({"150 click 320 300", "160 move 620 365", "460 click 620 365"}, 520);
    ASSERT_GT(Differing(hovered, page, kHideButton), 0u) << "the hide button must show its hover";
    ASSERT_GT(Differing(hidden, page, kMessageText), 0u) << "hiding must take the text away";

    StartWindow();
    X("xdotool mousemove 0 599");
    // Every one of the 307200 pixels: the menu bar leaves the picture's top row alone.
    Picture shown;
    const bool same = WaitForWindow([&](const Picture& p) { return Differing(p, title) == 0; }, 15, &shown);
    EXPECT_TRUE(same) << Differing(shown, title) << " pixels differ from the headless title";

    // Hover follows the pointer as the window reports it. The title shows complete a while
    // before it takes clicks (frame 150 of the headless run is well inside).
    Sleep(3);
    MoveTo(320, 300);
    Sleep(0.2);
    X("xdotool click 1");
    MoveTo(620, 365);
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, hovered, kHideButton) == 0 &&
                                                             Differing(p, hovered, kMessageText) == 0; }, 20, &shown))
        << "the hide button never showed the pointer over it: " << Differing(shown, hovered, kHideButton) << " and "
        << Differing(shown, hovered, kMessageText) << " pixels differ";

    // The click lands where the pointer is: the hide button hides the message window.
    Sleep(0.2);
    X("xdotool click 1");
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, hidden) == 0; }, 5, &shown))
        << Differing(shown, hidden) << " pixels differ from the headless hidden window";

    // A tap of Return shorter than a frame still counts: the window comes back.
    X("xdotool key Return");
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, page, kMessageText) == 0; }, 5))
        << "Return did not bring the message window back";

    // Alt + D opens the system menu over the picture; Escape closes it without asking to quit.
    X("xdotool key alt+d");
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, page, {10, 0, 150, 100}) > 1000; }, 5))
        << "Alt+D did not open the menu";
    X("xdotool key Escape");
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, page, {10, 0, 150, 100}) == 0; }, 5))
        << "Escape did not close the menu";
    Sleep(0.3);
    EXPECT_EQ(Differing(Window(), page, kMessageText), 0u) << "the menu's Escape reached the game";

    // Alt + D, then X: the quit item asks (the box dims the picture), and Return answers yes.
    X("xdotool key alt+d");
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, page, {10, 0, 150, 100}) > 1000; }, 5));
    X("xdotool key x");
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, page, kMessageText) > 1000; }, 5))
        << "no quit box";
    X("xdotool key Return");
    EXPECT_EQ(WaitFor(player, 10), 0) << "the menu's quit did not end the game";
    player = -1;
}

// The bar's entries light up under the pointer as xdotool moves it, with no click in between:
// on this display the desktop's pointer position moves only with clicks. After a click on a
// command of the bar and the pointer gone into the picture, Alt + D opens the system menu and it
// stays open (a bar still hovering the clicked entry would move to it and close the menu).
TEST_F(DemoWindowInput, MenuBarFollowsThePointerBetweenClicks) {
    StartWindow();
    constexpr Box kSystem{4, 0, 96, kBand}, kHelp{512, 0, 80, kBand}, kWholeBar{0, 0, kW, kBand};
    // Pixels of the hover colour in a part of the band.
    auto lit = [&](const std::vector<uint8_t>& w, Box r) {
        size_t n = 0;
        if (w.empty()) return n;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                const uint8_t* p = &w[(size_t(y) * kW + x) * 3];
                n += p[0] == 204 && p[1] == 232 && p[2] == 255;
            }
        return n;
    };
    // The system menu's popup: its background below the bar, left of the other entries' popups.
    auto systemMenuOpen = [&](const std::vector<uint8_t>& w) {
        const uint8_t* p = w.empty() ? nullptr : &w[(size_t(60) * kW + 150) * 3];
        return p && p[0] == 0xF9 && p[1] == 0xF9 && p[2] == 0xF9;
    };
    auto waitFor = [&](const std::function<bool(const std::vector<uint8_t>&)>& ok, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            if (ok(WholeWindow())) return true;
            Sleep(0.1);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    };
    auto moveInWindow = [&](int x, int y) {
        X("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    };

    moveInWindow(550, 10);
    EXPECT_TRUE(waitFor([&](const auto& w) { return lit(w, kHelp) > 100 && lit(w, kSystem) == 0; }, 10))
        << "the help entry did not light up under the pointer";
    moveInWindow(50, 10);
    EXPECT_TRUE(waitFor([&](const auto& w) { return lit(w, kSystem) > 100 && lit(w, kHelp) == 0; }, 5))
        << "the hover did not follow the pointer along the bar";

    // The settings entry opens its dialog at a click, and Escape closes it.
    constexpr Box kDialog{100, 100, 440, 200};
    // The title has faded in once two looks agree.
    Picture before;
    WaitForWindow([&](const Picture& p) {
        const bool still = !before.empty() && Differing(p, before, kDialog) == 0;
        before = p;
        return still;
    }, 10);
    moveInWindow(325, 10);
    Sleep(0.3);
    X("xdotool click 1");
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, before, kDialog) > 10000; }, 5))
        << "no settings dialog";
    X("xdotool key Escape");
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, before, kDialog) < 1000; }, 5))
        << "Escape did not close the settings dialog";
    moveInWindow(320, 260);
    EXPECT_TRUE(waitFor([&](const auto& w) { return !w.empty() && lit(w, kWholeBar) == 0; }, 5))
        << "an entry stayed lit with the pointer over the picture";
    X("xdotool key alt+d");
    EXPECT_TRUE(waitFor(systemMenuOpen, 5)) << "Alt+D did not open the system menu";
    Sleep(0.5);
    EXPECT_TRUE(systemMenuOpen(WholeWindow())) << "the system menu closed by itself";
    X("xdotool key Escape");
    EXPECT_TRUE(waitFor([&](const auto& w) { return !w.empty() && !systemMenuOpen(w); }, 5));
    kill(player, SIGTERM);
    WaitFor(player, 10);
    player = -1;
}

// Keys pressed faster than the window draws each move the open menu's highlight, in order: the
// same keys a third of a second apart and 12 ms apart leave it on the same item.
TEST_F(DemoWindowInput, MenuBarTakesEveryKeyOfAQuickBurst) {
    StartWindow();
    constexpr Box kPopup{4, kBand + 2, 136, 150};
    auto popup = [&] {
        const std::vector<uint8_t> w = WholeWindow();
        std::string out;
        if (w.empty()) return out;
        for (int y = kPopup.y; y < kPopup.y + kPopup.h; ++y)
            out.append(reinterpret_cast<const char*>(&w[(size_t(y) * kW + kPopup.x) * 3]), size_t(kPopup.w) * 3);
        return out;
    };
    // The system menu's background just below the bar.
    auto open = [&] {
        const std::vector<uint8_t> w = WholeWindow();
        const uint8_t* p = w.empty() ? nullptr : &w[(size_t(60) * kW + 150) * 3];
        return p && p[0] == 0xF9 && p[1] == 0xF9 && p[2] == 0xF9;
    };
    auto waitFor = [&](const std::function<bool()>& ok, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!ok())
            if (std::chrono::steady_clock::now() > until) return false;
            else Sleep(0.1);
        return true;
    };
    // Alt+D, then the keys; the popup as it then shows.
    auto walk = [&](const std::vector<std::string>& keys, bool quick) {
        X("xdotool key alt+d");
        EXPECT_TRUE(waitFor(open, 5)) << "Alt+D did not open the system menu";
        Sleep(0.3);
        const std::string first = popup();
        if (quick) {
            std::string all;
            for (const auto& k : keys) all += " " + k;
            X("xdotool key --delay 12" + all);
        } else {
            for (const auto& k : keys) {
                X("xdotool key " + k);
                Sleep(0.3);
            }
        }
        Sleep(0.5);
        const std::string shown = popup();
        EXPECT_NE(shown, first) << "the keys did not move the highlight";
        X("xdotool key Escape");
        EXPECT_TRUE(waitFor([&] { return !open(); }, 5)) << "Escape did not close the menu";
        return shown;
    };
    const std::vector<std::vector<std::string>> cases = {{"Down", "Down", "Down"}, {"Up", "Up"}};
    for (const auto& keys : cases) {
        SCOPED_TRACE(keys.front() + " x" + std::to_string(keys.size()));
        const std::string slow = walk(keys, false), quick = walk(keys, true);
        EXPECT_FALSE(slow.empty());
        EXPECT_TRUE(slow == quick) << "a quick burst of keys left the highlight elsewhere than the same keys slowly";
    }
    kill(player, SIGTERM);
    WaitFor(player, 10);
    player = -1;
}

// The slot dialog by keys alone: Down picks a slot, Return asks, Y answers; the dialog stays
// open, and the same keys save the next slot. The confirmation box took the release of the
// Return that opened it, and the dialog must not go on thinking that key is down.
TEST_F(DemoWindowInput, SaveDialogTakesReturnAgainAfterItsBox) {
    StartWindow();
    // The first page waits twice within its text; saving is allowed once it has typed out whole.
    Sleep(3);
    MoveTo(320, 300);
    for (int i = 0; i < 3; ++i) {
        Sleep(i == 0 ? 0.2 : 2.5);
        X("xdotool click 1");
    }
    Sleep(3);
    X("xdotool mousemove --window " + window + " 235 10");
    Sleep(0.3);
    X("xdotool click 1");
    Sleep(1);
    for (int slot = 0; slot < 2; ++slot) {
        const std::string file = gameDir + "/data/save000" + std::to_string(slot) + ".odn";
        // Held as a hand holds a key, so the release comes frames after the press.
        for (const std::string k : {"Down", "Return", "y"}) {
            X("xdotool keydown " + k);
            Sleep(0.15);
            X("xdotool keyup " + k);
            Sleep(0.5);
        }
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(file); }, 5)) << "Down, Return, Y did not save " << file;
    }
    kill(player, SIGTERM);
    WaitFor(player, 10);
    player = -1;
}

// A touch screen or a remote desktop moves the pointer and presses in one go. The window last
// drew with the pointer over the bar, so the bar wanted the pointer then; the press lands on the
// title's "つづきから" and must reach the game, which opens its load screen.
TEST_F(DemoWindowInput, ClickRightAfterAJumpFromTheBarReachesTheGame) {
    const Picture title = Headless({}, 150);
    StartWindow();
    ASSERT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, title) == 0; }, 15)) << "no title";
    Sleep(3);
    X("xdotool mousemove --window " + window + " 440 10");
    // Long enough for the window to stop redrawing for the pointer.
    Sleep(1.5);
    X("xdotool mousemove --window " + window + " 320 " + std::to_string(335 + kBand) + " click 1");
    EXPECT_TRUE(WaitForWindow([&](const Picture& p) { return Differing(p, title) > kW * kH / 2; }, 10))
        << "the click did not open the load screen";
    kill(player, SIGTERM);
    WaitFor(player, 10);
    player = -1;
}

}  // namespace

namespace {

TEST_F(DemoWindowInput, FullScreenBarDropsDownAtTheTopEdgeOnly) { FullScreenBarFollowsThePointer(); }

TEST_F(DemoWindowInputFullHd, FullScreenBarDropsDownAtTheTopEdgeOnly) { FullScreenBarFollowsThePointer(); }

void DemoWindowInput::FullScreenBarFollowsThePointer() {
    player = Spawn({PlayerPath(), "--fullscreen", GameCopy("window_input_full_" + tag)}, env);
    ASSERT_GT(player, 0);
    const std::string shot = runDir + "/screen.rgb";
    // One pixel of the screen.
    // A grab can fail on a busy machine; it is tried again rather than read as a colour.
    auto pixel = [&](int x, int y) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            fs::remove(shot);
            X("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:" + shot);
            std::ifstream in(shot, std::ios::binary);
            std::vector<uint8_t> px((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (px.size() == 3) return px[0] << 16 | px[1] << 8 | px[2];
            Sleep(0.1);
        }
        return -1;
    };
    // The right end of the bar's row has no entry on it: bar grey there, or the picture.
    auto barShown = [&] { return pixel(screenW - 20, 5) == 0xF3F3F3; };
    auto popupShown = [&] { return pixel(150, 60) == 0xF9F9F9; };
    auto waitFor = [&](const std::function<bool()>& ok, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!ok())
            if (std::chrono::steady_clock::now() > until) return false;
            else Sleep(0.1);
        return true;
    };
    const std::string middle = std::to_string(screenW / 2) + " " + std::to_string(screenH / 2);
    X("xdotool mousemove " + middle);
    // Started once the title is on the screen (not black in the middle).
    ASSERT_TRUE(waitFor([&] { const int p = pixel(screenW / 2, screenH / 2); return p > 0; }, 20)) << "nothing on the screen";
    // The picture fills the height, centred: black beside it, picture just inside its edges. The
    // title fades in, so its dark corners are waited for.
    const int pictureW = screenH * 640 / 480, left = (screenW - pictureW) / 2;
    waitFor([&] { return pixel(left + 2, screenH - 3) > 0 && pixel(screenW - left - 3, 2) > 0; }, 10);
    if (left > 1) {
        EXPECT_EQ(pixel(left - 2, screenH / 2), 0) << "beside the picture";
        EXPECT_EQ(pixel(screenW - left + 1, screenH / 2), 0) << "beside the picture";
    }
    EXPECT_GT(pixel(left + 2, screenH - 3), 0) << "the picture does not reach its lower left corner";
    EXPECT_GT(pixel(screenW - left - 3, 2), 0) << "the picture does not reach its upper right corner";
    Sleep(1);
    EXPECT_FALSE(barShown()) << "no bar while the pointer is over the picture";
    X("xdotool mousemove " + std::to_string(screenW / 2) + " 1");
    EXPECT_TRUE(waitFor(barShown, 5)) << "the bar did not drop down at the top edge";
    X("xdotool mousemove " + middle);
    EXPECT_TRUE(waitFor([&] { return !barShown(); }, 5)) << "the bar stayed after the pointer left the top edge";
    X("xdotool mousemove " + std::to_string(screenW / 2) + " 0");
    EXPECT_TRUE(waitFor(barShown, 5)) << "the bar did not come back at the very top row";
    X("xdotool mousemove 30 8 click 1");
    ASSERT_TRUE(waitFor(popupShown, 5)) << "the system menu did not open";
    X("xdotool mousemove 60 " + std::to_string(screenH / 2));
    Sleep(0.5);
    // The pointer has left the top edge: only the open menu can keep the bar now.
    EXPECT_TRUE(barShown()) << "an open menu keeps the bar";
    EXPECT_TRUE(popupShown()) << "the menu closed when the pointer left the bar";
    X("xdotool key Escape");
    EXPECT_TRUE(waitFor([&] { return !barShown(); }, 5)) << "the bar stayed after its menu closed and the pointer left";
    kill(player, SIGTERM);
    WaitFor(player, 10);
    player = -1;
}

}  // namespace
