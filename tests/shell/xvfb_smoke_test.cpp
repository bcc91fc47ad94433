// The real program in a real X server: the window carries the scenario's title, and the close
// button asks before the game ends.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "tiny_game.h"

extern char** environ;

namespace {

bool OnPath(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 512> buf;
        for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv, int keepFd = -1) {
    // The given variables replace inherited ones of the same name.
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string key = var.substr(0, var.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extraEnv) replaced |= x.rfind(key, 0) == 0;
        if (!replaced) env.push_back(var);
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (keepFd < 0) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Exit code once the process has ended within `ms`, or nullopt while it still runs.
std::optional<int> WaitExit(pid_t pid, int ms) {
    for (int waited = 0; waited <= ms; waited += 50) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// The window manager's close request (WM_DELETE_WINDOW), which is what the title-bar button sends.
bool SendCloseRequest(const std::string& display, unsigned long window) {
    void* x = ::dlopen("libX11.so.6", RTLD_NOW);
    if (!x) return false;
    using OpenFn = void* (*)(const char*);
    using AtomFn = unsigned long (*)(void*, const char*, int);
    using SendFn = int (*)(void*, unsigned long, int, long, void*);
    using FlushFn = int (*)(void*);
    auto open = reinterpret_cast<OpenFn>(::dlsym(x, "XOpenDisplay"));
    auto atom = reinterpret_cast<AtomFn>(::dlsym(x, "XInternAtom"));
    auto send = reinterpret_cast<SendFn>(::dlsym(x, "XSendEvent"));
    auto flush = reinterpret_cast<FlushFn>(::dlsym(x, "XFlush"));
    auto close = reinterpret_cast<FlushFn>(::dlsym(x, "XCloseDisplay"));
    void* d = open && atom && send && flush && close ? open(display.c_str()) : nullptr;
    if (!d) return false;
    // XClientMessageEvent, laid out as Xlib has it on LP64.
    struct {
        int type; unsigned long serial; int sendEvent; void* display; unsigned long window;
        unsigned long messageType; int format; long l[5];
    } msg{};
    long pad[24] = {};
    static_assert(sizeof msg <= sizeof pad);
    msg.type = 33;  // ClientMessage
    msg.window = window;
    msg.messageType = atom(d, "WM_PROTOCOLS", 0);
    msg.format = 32;
    msg.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", 0));
    std::memcpy(pad, &msg, sizeof msg);
    send(d, window, 0, 0, pad);
    flush(d);
    close(d);
    return true;
}

class XvfbSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
        if (!OnPath("import")) GTEST_SKIP() << "import is not installed (scripts/setup.sh installs it)";
        UsePrivateLockDir();
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // Xvfb picks a free display and tells us its number.
        server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                       {});
        ::close(fds[1]);
        ASSERT_GT(server, 0);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        while (::poll(&p, 1, 15000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display = ":" + number;
    }
    void TearDown() override {
        if (game > 0 && !WaitExit(game, 0)) {
            ::kill(game, SIGKILL);
            WaitExit(game, 2000);
        }
        if (server > 0) {
            ::kill(server, SIGTERM);
            WaitExit(server, 5000);
        }
    }
    std::string X(const std::string& args) { return Output("DISPLAY=" + display + " " + args + " 2>/dev/null"); }
    // One pixel of a window as 0xRRGGBB, -1 when it cannot be read.
    long Pixel(const std::string& window, int x, int y) {
        const std::string hex = X("import -window " + window + " -crop 1x1+" + std::to_string(x) + "+" +
                                  std::to_string(y) + " -depth 8 rgb:- | od -An -tx1 | tr -d ' \\n'");
        return hex.size() == 6 ? std::stol(hex, nullptr, 16) : -1;
    }
    // Polls until `ok` holds; false after `ms`.
    static bool WaitUntil(const std::function<bool()>& ok, int ms) {
        for (int waited = 0; !ok(); waited += 50) {
            if (waited > ms) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // The tiny games draw nothing: the window's middle is black until a box shows over it.
    bool BoxShown(const std::string& window) {
        const long p = Pixel(window, 320, 260);
        return p > 0;
    }

    pid_t server = -1, game = -1;
    std::string display;
};

TEST_F(XvfbSmokeTest, WindowHasTheScenarioTitleAndQuitsThroughTheCloseConfirmation) {
    TinyGame tiny({"%SetInitialize(\"SmokeGame\",\"a\",\"b\",\"c\");%LoadScript(1);", "%SetCount(1,1);%SetMode(11);"});
    game = Spawn({std::string(ADV_BINARY_DIR) + "/advplayer", tiny.dir.string()},
                 // The desktop libraries (D-Bus, fontconfig's caches) keep allocations until the
                 // process ends; under the leak checker they would turn a clean exit into 1.
                 {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(game, 0);

    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        window = X("xdotool search --name '^SmokeGame$'");
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty()) << "no window titled SmokeGame";
    EXPECT_EQ(X("xdotool getwindowname " + window), "SmokeGame");
    const std::string size = X("xdotool getwindowgeometry " + window);
    EXPECT_NE(size.find("640x"), std::string::npos) << size;
    const unsigned long id = std::stoul(window);

    // No: the game goes on.
    ASSERT_TRUE(SendCloseRequest(display, id)) << "libX11 unavailable";
    ASSERT_TRUE(WaitUntil([&] { return BoxShown(window); }, 10000)) << "the close request asked nothing";
    X("xdotool windowfocus --sync " + window);
    X("xdotool key Escape");
    EXPECT_TRUE(WaitUntil([&] { return !BoxShown(window); }, 10000)) << "Escape did not answer the box";
    EXPECT_FALSE(WaitExit(game, 300)) << "the game ended without a Yes";

    // Yes from the keyboard: the game ends normally.
    ASSERT_TRUE(SendCloseRequest(display, id));
    ASSERT_TRUE(WaitUntil([&] { return BoxShown(window); }, 10000)) << "the second close request asked nothing";
    X("xdotool windowfocus --sync " + window);
    X("xdotool key Return");
    const auto code = WaitExit(game, 10000);
    ASSERT_TRUE(code.has_value()) << "still running after Yes";
    EXPECT_EQ(*code, 0);
    game = -1;
}

}  // namespace

namespace {

// The menu bar is drawn by the game itself in the band above the picture; its items must reach
// the command handler. The points are where the bar and its first menu lie with the game's font.
TEST_F(XvfbSmokeTest, MenuBarQuitAsksAndEndsTheGame) {
    TinyGame tiny({"%SetInitialize(\"MenuGame\",\"a\",\"b\",\"c\");%LoadScript(1);", "%SetCount(1,1);%SetMode(11);"});
    game = Spawn({std::string(ADV_BINARY_DIR) + "/advplayer", tiny.dir.string()},
                 {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(game, 0);
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        window = X("xdotool search --onlyvisible --name '^MenuGame$'");
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty()) << "no window titled MenuGame";
    // The bar's own grey at its right end, where no entry lies: the bar is drawn.
    ASSERT_TRUE(WaitUntil([&] { return Pixel(window, 630, 5) == 0xF3F3F3; }, 10000)) << "no menu bar";
    X("xdotool mousemove --window " + window + " 40 10 click 1");  // "システム(D)"
    ASSERT_TRUE(WaitUntil([&] { return Pixel(window, 150, 60) == 0xF9F9F9; }, 10000)) << "the system menu did not open";
    X("xdotool mousemove --window " + window + " 60 144 click 1");  // "ゲームを終了する(X)"
    ASSERT_TRUE(WaitUntil([&] { return BoxShown(window); }, 10000)) << "the quit item asked nothing";
    EXPECT_FALSE(WaitExit(game, 300)) << "quit must ask first";
    X("xdotool windowfocus --sync " + window);
    X("xdotool key Return");
    const auto code = WaitExit(game, 10000);
    ASSERT_TRUE(code.has_value()) << "the menu's quit did not end the game";
    EXPECT_EQ(*code, 0);
    game = -1;
}

}  // namespace
