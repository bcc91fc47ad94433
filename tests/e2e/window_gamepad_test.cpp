// A game controller in the real window on a virtual X display. SDL's virtual controllers live
// inside the process that plays, so this test program starts a copy of itself that plays the
// game and works a virtual controller as told through a pipe; the test watches the window, the
// text hook and the exit status as a reader would.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/shell/tiny_game.h"

int AdvPlayerMain(int argc, char** argv);

namespace fs = std::filesystem;
using namespace e2e;

namespace {

void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// ---- the playing copy

struct NamedButton {
    const char* name;
    int button;
};
constexpr NamedButton kButtons[] = {
    {"a", SDL_CONTROLLER_BUTTON_A},           {"b", SDL_CONTROLLER_BUTTON_B},
    {"start", SDL_CONTROLLER_BUTTON_START},   {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN}, {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {"lb", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}};
struct NamedAxis {
    const char* name;
    int axis;
};
constexpr NamedAxis kAxes[] = {{"lefty", SDL_CONTROLLER_AXIS_LEFTY}, {"rt", SDL_CONTROLLER_AXIS_TRIGGERRIGHT}};

// Lines from the pipe: "attach", "detach", "tap BUTTON", "axis AXIS VALUE" (the raw value: a
// trigger goes from -32768 at rest to 32767).
void WorkController(const std::string& pipePath) {
    std::ifstream in(pipePath);
    int index = -1;
    SDL_Joystick* j = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string verb, name;
        int value = 0;
        words >> verb >> name >> value;
        if (verb == "attach" && !j) {
            // The player brings up controller support itself when it is on. When it is off, the
            // controller is plugged in all the same, for the player to leave alone.
            for (int i = 0; i < 100 && !SDL_WasInit(SDL_INIT_GAMECONTROLLER); ++i) Sleep(0.01);
            if (!SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_InitSubSystem(SDL_INIT_JOYSTICK);
            index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
            j = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
            if (!j) std::fprintf(stderr, "virtual controller: %s\n", SDL_GetError());
            // A trigger at rest is the low end of the raw range; the middle would read half pulled.
            for (int t : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
                if (j) SDL_JoystickSetVirtualAxis(j, t, -32768);
        } else if (verb == "detach" && j) {
            SDL_JoystickClose(j);
            SDL_JoystickDetachVirtual(index);
            j = nullptr;
        } else if (verb == "tap" && j) {
            for (const auto& b : kButtons)
                if (name == b.name) {
                    SDL_JoystickSetVirtualButton(j, b.button, 1);
                    Sleep(0.08);
                    SDL_JoystickSetVirtualButton(j, b.button, 0);
                }
        } else if (verb == "axis" && j) {
            for (const auto& a : kAxes)
                if (name == a.name) SDL_JoystickSetVirtualAxis(j, a.axis, Sint16(value));
        }
    }
}

// Runs before any test: in the playing copy it plays and never returns.
class PlayingCopy : public ::testing::Environment {
public:
    void SetUp() override {
        const char* args = std::getenv("ADV_TEST_PAD_ARGS");
        const char* pipe = std::getenv("ADV_TEST_PAD_PIPE");
        if (!args || !pipe) return;
        std::vector<std::string> words = {"advplayer"};
        std::istringstream in(args);
        for (std::string w; std::getline(in, w);) words.push_back(w);
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::thread(WorkController, std::string(pipe)).detach();
        const int code = AdvPlayerMain(int(words.size()), argv.data());
        std::fflush(stdout);
        std::fflush(stderr);
        // The desktop libraries keep allocations to the end; a leak check there means nothing.
        ::_exit(code & 0xFF);
    }
};
const auto* const kPlayingCopy = ::testing::AddGlobalTestEnvironment(new PlayingCopy);

// ---- the test

// Message text is two bytes a character (CP932): "\x82\x60" is a full-width A, and so on.
#define FW(c) "\x82" c
const std::vector<std::string> kBlocks = {
    "%SetInitialize(\"Pad\",\"a\",\"b\",\"c\");%LoadScript(1);",
    "%SetMode(0);%SetWindow(0,1);"
    "%SetMessage(255,255,255,\"" FW("\x60") "\");%MoveAll(1);"
    "%SetMessage(255,255,255,\"" FW("\x61") "\");%MoveAll(1);"
    "%SetMessage(255,255,255,\"" FW("\x62") "\");%MoveAll(1);"
    "%SetSelect(\"" FW("\x74") "\",\"" FW("\x63") "\");#%LoadScript(2);#%LoadScript(3);",
    "%SetMessage(255,255,255,\"" FW("\x77") "\");%MoveAll(1);%Game_END();",
    "%SetMessage(255,255,255,\"" FW("\x78") "\");%MoveAll(1);%Game_END();",
};
#undef FW


class WindowGamepad : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string tool = e2e::MissingTool({"Xvfb", "xdotool", "import"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        runDir = TempDir("window_gamepad_" + tag);
        std::string number;
        xvfb = StartXvfb("800x600x24", number);
        ASSERT_GT(xvfb, 0) << "Xvfb did not start";
        pipePath = runDir + "/controller";
        ASSERT_EQ(::mkfifo(pipePath.c_str(), 0600), 0);
        fs::create_directories(runDir + "/config/advplayer");
        // Under a bare X server nothing hands the window the focus for sure; SDL drops controller
        // events of an unfocused program unless told otherwise.
        env = {"DISPLAY=:" + number, "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runDir,
               "XDG_CONFIG_HOME=" + runDir + "/config", "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1",
               "ASAN_OPTIONS=detect_leaks=0"};
    }
    void TearDown() override {
        if (pipeFd >= 0) ::close(pipeFd);
        if (player > 0) {
            kill(player, SIGKILL);
            WaitFor(player, 5);
        }
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            WaitFor(xvfb, 5);
        }
    }

    void Start(const TinyGame& game, const std::vector<std::string>& options) {
        std::string args;
        for (const auto& o : options) args += o + "\n";
        args += game.dir.string();
        std::vector<std::string> childEnv = env;
        childEnv.push_back("ADV_TEST_PAD_ARGS=" + args);
        childEnv.push_back("ADV_TEST_PAD_PIPE=" + pipePath);
        player = Spawn({"sh", "-c", "exec \"$0\" --gtest_filter=WindowGamepad.* >\"$1\" 2>\"$2\"",
                        fs::read_symlink("/proc/self/exe").string(), runDir + "/out.txt", runDir + "/err.txt"},
                       childEnv);
        ASSERT_GT(player, 0);
        // The copy opens its end once it runs; a copy that died never does.
        for (int i = 0; i < 400 && pipeFd < 0; ++i) {
            pipeFd = ::open(pipePath.c_str(), O_WRONLY | O_NONBLOCK);
            if (pipeFd < 0) Sleep(0.05);
        }
        ASSERT_GE(pipeFd, 0) << "the playing copy did not start: " << File("err.txt");
        ::fcntl(pipeFd, F_SETFL, 0);  // writes wait again, so no line is lost
        for (int i = 0; i < 100 && window.empty(); ++i) {
            window = Capture("xdotool search --onlyvisible --name '^Pad$'");
            if (window.empty()) Sleep(0.1);
        }
        ASSERT_FALSE(window.empty()) << "no game window: " << File("err.txt") << " (the X server "
                                      << (Capture("xdotool getmouselocation").empty() ? "does not answer)" : "answers)");
        // The pointer away from the window, so no click lands on a row by where it rests.
        X("xdotool mousemove 0 0");
    }

    void Stop() {
        ::close(pipeFd);
        pipeFd = -1;
        kill(player, SIGTERM);  // ends the game as a session end would
        WaitFor(player, 10);
        player = -1;
        window.clear();
    }

    void Controller(const std::string& line) {
        const std::string l = line + "\n";
        ASSERT_EQ(::write(pipeFd, l.data(), l.size()), ssize_t(l.size()));
        Sleep(0.15);  // a frame or more between presses, as a hand gives them
    }

    std::string File(const std::string& name) {
        std::ifstream in(runDir + "/" + name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Lines the text hook wrote.
    bool Said(const std::string& line) { return ("\n" + File("out.txt")).find("\n" + line + "\n") != std::string::npos; }
    size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    bool WaitUntil(const std::function<bool()>& ok, double seconds) { return e2e::WaitUntil(ok, seconds, 0.05); }

    // The window's pixels (RGB, top-down, band included) in a rectangle.
    std::string Pixels(int x, int y, int w, int h) {
        const std::string file = runDir + "/crop.rgb";
        fs::remove(file);
        // Bounded: a window that went away can leave import waiting.
        X("timeout 5 import -window " + window + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
          std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:" + file);
        return File("crop.rgb");
    }
    // The first menu's popup lies under the band at the left; its background is this grey.
    bool MenuOpen() { return Pixels(150, 60, 1, 1) == std::string("\xF9\xF9\xF9", 3); }
    // Boxes and dialogs are filled with this grey; the dimmed picture has none of it.
    size_t BoxGrey() {
        const std::string px = Pixels(0, 20, 640, 480);
        size_t n = 0;
        for (size_t i = 0; i + 2 < px.size(); i += 3) n += px.compare(i, 3, "\xF0\xF0\xF0") == 0;
        return n;
    }
    bool Windowed() {
        return Capture("timeout 5 xdotool getwindowgeometry " + window + " | grep Geometry").find("640x500") !=
               std::string::npos;
    }

    void X(const std::string& cmd) { e2e::Shell(cmd, env); }
    std::string Capture(const std::string& cmd) { return e2e::ShellLine(cmd, env, runDir + "/capture.txt"); }

    std::string runDir, pipePath, window, tag;
    std::vector<std::string> env;
    int xvfb = -1, player = -1, pipeFd = -1;
};

TEST_F(WindowGamepad, PagesMenuChoiceAndQuitWithAControllerPluggedInWhilePlaying) {
    UsePrivateLockDir();
    TinyGame game(kBlocks);
    Start(game, {"--texthook", "stdout"});
    ASSERT_TRUE(WaitUntil([&] { return Said("Ａ"); }, 20)) << "the first page never showed";

    Controller("attach");
    ASSERT_TRUE(WaitUntil([&] { return Count(File("err.txt"), "game controller:") == 1; }, 5))
        << "the controller plugged in was not taken up: " << File("err.txt");
    Controller("tap a");
    EXPECT_TRUE(WaitUntil([&] { return Said("Ｂ"); }, 5)) << "A did not turn the page";

    // Start drops the first menu open, the D-pad walks it, B closes it without reaching the game.
    Controller("tap start");
    ASSERT_TRUE(WaitUntil([&] { return MenuOpen(); }, 5)) << "Start did not open the menu";
    const std::string menu = Pixels(0, 20, 300, 200);
    Controller("tap down");
    EXPECT_TRUE(WaitUntil([&] { return Pixels(0, 20, 300, 200) != menu; }, 5)) << "the D-pad did not move in the menu";
    Controller("tap b");
    EXPECT_TRUE(WaitUntil([&] { return !MenuOpen(); }, 5)) << "B did not close the menu";

    // The right trigger held is Ctrl: C passes by itself up to the choice.
    Controller("axis rt 32767");
    EXPECT_TRUE(WaitUntil([&] { return Said("・Ｕ") && Said("・Ｄ"); }, 10)) << "the trigger did not skip to the choice";
    Controller("axis rt -32768");
    EXPECT_FALSE(Said("Ｘ") || Said("Ｙ"));
    // The stick moves over the rows as the arrow keys do; A picks the row.
    // The stick stays pushed until the game has seen it: the pointer then jumps onto the row.
    const std::string resting = Capture("xdotool getmouselocation");
    Controller("axis lefty 30000");
    EXPECT_TRUE(WaitUntil([&] { return Capture("xdotool getmouselocation") != resting; }, 5))
        << "the stick did not move to a row";
    Controller("axis lefty 0");
    Controller("tap a");
    EXPECT_TRUE(WaitUntil([&] { return Said("Ｙ"); }, 5)) << "the stick and A did not pick the second row";
    EXPECT_FALSE(Said("Ｘ"));

    // Pulled out and plugged in again, it still works: Start, up to the last item (quit), A, and
    // A again says yes in the box.
    Controller("detach");
    Controller("attach");
    ASSERT_TRUE(WaitUntil([&] { return Count(File("err.txt"), "game controller:") == 2; }, 5));
    Controller("tap start");
    ASSERT_TRUE(WaitUntil([&] { return MenuOpen(); }, 5));
    Controller("tap up");
    Controller("tap a");
    Sleep(0.5);
    int status = 0;
    ASSERT_EQ(::waitpid(player, &status, WNOHANG), 0) << "quit must ask first";
    Controller("tap a");
    EXPECT_EQ(WaitFor(player, 10), 0) << "A in the box did not say yes to quitting";
    player = -1;
}

// The D-pad moves the focus in a box and a dialog, and A presses whatever button has it: No in
// the quit box, Cancel in the settings dialog, after A chose full screen there.
TEST_F(WindowGamepad, APressesTheFocusedButtonInBoxesAndDialogs) {
    UsePrivateLockDir();
    TinyGame game(kBlocks);
    Start(game, {"--texthook", "stdout"});
    ASSERT_TRUE(WaitUntil([&] { return Said("Ａ"); }, 20)) << "the first page never showed";
    Controller("attach");
    ASSERT_TRUE(WaitUntil([&] { return Count(File("err.txt"), "game controller:") == 1; }, 5));
    auto boxGrey = [&] { return BoxGrey(); };

    // The last item of the first menu asks whether to quit; right is No.
    Controller("tap start");
    ASSERT_TRUE(WaitUntil([&] { return MenuOpen(); }, 5)) << "Start did not open the menu";
    Controller("tap up");
    Controller("tap a");
    ASSERT_TRUE(WaitUntil([&] { return boxGrey() > 5000; }, 5)) << "no quit box";
    Controller("tap right");
    Controller("tap a");
    bool ended = false;
    const bool answered = WaitUntil([&] {
        int status = 0;
        ended = ::waitpid(player, &status, WNOHANG) != 0;
        return ended || boxGrey() < 1000;
    }, 5);
    if (ended) player = -1;  // gone and reaped
    ASSERT_FALSE(ended) << "A on No quit the game";
    EXPECT_TRUE(answered) << "A did not answer the box";

    // The fourth entry of the bar opens the settings. Down the left column and right into the
    // screen modes reaches full screen, A picks it; down and right again is Cancel.
    Controller("tap start");
    ASSERT_TRUE(WaitUntil([&] { return MenuOpen(); }, 5));
    for (int i = 0; i < 3; ++i) Controller("tap right");
    Controller("tap a");
    ASSERT_TRUE(WaitUntil([&] { return boxGrey() > 50000; }, 5)) << "no settings dialog";
    for (int i = 0; i < 7; ++i) Controller("tap down");
    Controller("tap right");
    Controller("tap a");
    Controller("tap down");
    Controller("tap right");
    Controller("tap a");
    EXPECT_TRUE(WaitUntil([&] { return boxGrey() < 1000; }, 5)) << "A on Cancel did not close the dialog";
    Sleep(0.5);
    EXPECT_TRUE(Windowed()) << "the dialog's full screen was made live: OK was pressed, not Cancel";
}

// The keyboard alone: Return presses the button the arrow keys put the focus on, and the
// default button (OK) while the focus is on no button or not shown yet.
TEST_F(WindowGamepad, ReturnPressesTheFocusedButtonElseTheDialogsDefault) {
    UsePrivateLockDir();
    TinyGame game(kBlocks);
    Start(game, {"--texthook", "stdout"});
    ASSERT_TRUE(WaitUntil([&] { return Said("Ａ"); }, 20)) << "the first page never showed";
    X("xdotool mousemove --window " + window + " 320 300");  // the keys go where the pointer is
    auto keys = [&](const std::string& k) {
        X("xdotool key --delay 150 " + k);
        Sleep(0.3);
    };
    auto openSettings = [&] {
        keys("alt+w");
        return WaitUntil([&] { return BoxGrey() > 50000; }, 5);
    };
    // Down the left column and right into the screen modes is full screen; down and right
    // again is Cancel (as with the controller above).
    const std::string toFullScreen = "Down Down Down Down Down Down Down Right space";

    ASSERT_TRUE(openSettings()) << "no settings dialog";
    keys("Return");
    EXPECT_TRUE(WaitUntil([&] { return BoxGrey() < 1000; }, 5)) << "Return with no focus shown did not press OK";
    EXPECT_TRUE(Windowed());

    ASSERT_TRUE(openSettings());
    keys(toFullScreen + " Down Right Return");
    EXPECT_TRUE(WaitUntil([&] { return BoxGrey() < 1000; }, 5)) << "Return on Cancel did not close the dialog";
    Sleep(0.5);
    EXPECT_TRUE(Windowed()) << "Return on the focused Cancel pressed OK";

    ASSERT_TRUE(openSettings());
    keys(toFullScreen + " Return");
    EXPECT_TRUE(WaitUntil([&] { return !Windowed(); }, 5)) << "Return on a radio button did not press OK";
}

// A save without a pointer: Down walks the slot list, Return saves into the slot it shows and
// Return again says yes to the question.
TEST_F(WindowGamepad, TheKeyboardPicksASlotAndSaves) {
    UsePrivateLockDir();
    TinyGame game(kBlocks);
    const std::string saves = runDir + "/saves";
    Start(game, {"--texthook", "stdout", "--save-dir", saves});
    ASSERT_TRUE(WaitUntil([&] { return Said("Ａ"); }, 20)) << "the first page never showed";
    X("xdotool mousemove --window " + window + " 320 300");
    // Saves are offered at a choice (a message page offers them only after a click in it).
    ASSERT_TRUE(WaitUntil([&] {
        X("xdotool key Return");
        return WaitUntil([&] { return Said("Ｃ"); }, 1);
    }, 10)) << "Return did not turn the pages";
    X("xdotool key Return");
    Sleep(1);
    X("xdotool key alt+s");
    ASSERT_TRUE(WaitUntil([&] { return BoxGrey() > 20000; }, 5)) << "no save dialog";
    X("xdotool key --delay 150 Down Down Down Return");
    Sleep(0.5);
    X("xdotool key Return");
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(saves + "/data/save0002.odn"); }, 5))
        << "the third slot was not saved";
    EXPECT_FALSE(fs::exists(saves + "/data/save0000.odn") || fs::exists(saves + "/data/save0001.odn"));
}

// settings.ini turns the controller off; --gamepad wins over it.
TEST_F(WindowGamepad, SettingsAndCommandLineSwitchTheControllerOff) {
    UsePrivateLockDir();
    TinyGame game(kBlocks);
    std::ofstream(runDir + "/config/advplayer/settings.ini") << "gamepad = off\n";
    const struct {
        std::vector<std::string> options;
        bool on;
    } cases[] = {{{}, false}, {{"--gamepad", "on"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on ? "--gamepad on" : "settings alone");
        std::vector<std::string> options = {"--texthook", "stdout"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Start(game, options);
        ASSERT_TRUE(WaitUntil([&] { return Said("Ａ"); }, 20)) << "the first page never showed";
        Controller("attach");
        Controller("tap a");
        if (c.on) {
            EXPECT_TRUE(WaitUntil([&] { return Said("Ｂ"); }, 5)) << "A did not turn the page";
        } else {
            Sleep(1.5);
            EXPECT_FALSE(Said("Ｂ")) << "a controller switched off turned the page";
            EXPECT_EQ(Count(File("err.txt"), "game controller:"), 0u);
        }
        Stop();
    }
}

}  // namespace
