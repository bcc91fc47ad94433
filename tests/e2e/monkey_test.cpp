// The demo played by a monkey: seeded random clicks, keys, the wheel, right clicks, menu-bar
// commands, dialog lines and box answers. It must neither crash nor grow. The CI form is one
// seed of 10000 frames; scripts/monkey.sh runs the long form (ADV_MONKEY_FRAMES, ADV_MONKEY_SEEDS,
// ADV_MONKEY_FIRST_SEED).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

// The sanitizer's allocator moves the resident size by a megabyte or more from one moment to the
// next even with its quarantine off; a leak of a scene's worth still shows above that.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kGrowthKiB = 4096;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kGrowthKiB = 4096;
#else
constexpr long kGrowthKiB = 1024;
#endif
#else
constexpr long kGrowthKiB = 1024;
#endif

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Quit and its Escape key are left out, so a run lasts. No box is answered yes: an answer waits
// in line for the next box, whenever it comes, and a "yes" whose own box never showed (a command
// refused during a fade, a grayed item) would meet the next quit question instead, from the
// title's quit item or the end of the story. Boxes nobody answers take No or Cancel.
// A fixed walk through the demo first, so that both halves of a long run hold the same scenes: the
// film room's video and film, the option screen, back to the title, then the story read to its end.
// Memory a scene takes the first time it shows is then in the first half, and what the second half
// adds is growth. The frames follow the demo's own timing (the title waits from frame 83).
constexpr int kTourEnd = 4450;
void Tour(std::ostream& in) {
    in << "90 move 320 395\n91 click 320 395\n"    // the film room
       << "160 move 540 376\n172 click 540 376\n"  // its video, which comes back to the room
       << "365 move 540 352\n377 click 540 352\n"  // the film scene
       << "520 move 540 400\n532 click 540 400\n"  // the option screen
       << "600 rclick\n"
       << "640 move 540 447\n652 click 540 447\n"  // back to the title
       << "745 move 320 303\n746 click 320 303\n";  // the story
    for (int f = 800; f < kTourEnd - 50; f += 12) in << f << " click 300 400\n";
}

std::string MonkeyInput(uint32_t seed, int frames) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    const char* keys[] = {"return", "control", "space", "pageup", "pagedown", "backspace", "up", "down",
                          "left", "right", "w", "e", "alt", "s", "x", "f1"};
    const int commands[] = {40001, 40002, 40045, 40046, 40068, 40048, 40066, 40067, 40062, 40005, 40056};
    std::ostringstream in;
    int from = 1;
    if (frames >= 2 * kTourEnd) {
        Tour(in);
        from = kTourEnd;
    }
    for (int f = from; f <= frames; f += 1 + pick(6)) {
        const int r = pick(100);
        if (r < 45) {
            in << f << " click " << pick(700) - 30 << ' ' << pick(540) - 30 << '\n';
        } else if (r < 55) {
            in << f << " move " << pick(640) << ' ' << pick(480) << '\n';
        } else if (r < 63) {
            in << f << " rclick\n";
        } else if (r < 71) {
            in << f << " wheel " << (pick(2) ? "up" : "down") << '\n';
        } else if (r < 85) {
            const char* k = keys[pick(int(sizeof keys / sizeof *keys))];
            const int hold = 1 + pick(40);
            in << f << " key " << k << " down\n" << f + hold << " key " << k << " up\n";
        } else if (r < 91) {
            in << f << " menu " << commands[pick(int(sizeof commands / sizeof *commands))] << '\n';
            // A dialog the command opened takes the lines of the same frame: a slot picked in the
            // save and load list, then its OK or close button (or plain OK / Cancel elsewhere).
            if (pick(2)) in << f << " dialog " << (pick(4) ? "select" : "double") << " 1146 " << pick(14) << '\n';
            const int buttons[] = {1143, 1144, 1, 2};
            if (pick(3)) in << f << " dialog click " << buttons[pick(4)] << '\n';
        } else {
            in << f << " answer " << (pick(3) ? "no" : "ok") << '\n' << f << " menu 40048\n";
        }
    }
    return in.str();
}

long RssKiB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

TEST(Monkey, RandomPlayNeitherCrashesNorGrows) {
    const int frames = EnvInt("ADV_MONKEY_FRAMES", 10000);
    const int seeds = EnvInt("ADV_MONKEY_SEEDS", 1);
    const int first = EnvInt("ADV_MONKEY_FIRST_SEED", 1);
    for (int s = first; s < first + seeds; ++s) {
        const std::string dir = e2e::TempDir("monkey" + std::to_string(s));
        const std::string game = e2e::GameCopy("monkey" + std::to_string(s));
        const std::string input = dir + "/input.txt";
        std::ofstream(input) << MonkeyInput(uint32_t(s), frames);
        const std::string trace = dir + "/trace.txt";
        const int pid = e2e::Spawn({e2e::PlayerPath(), "--headless", "--frames", std::to_string(frames), "--seed",
                                    std::to_string(s), "--input", input, "--trace", trace, game},
                                   {"XDG_RUNTIME_DIR=" + dir});
        ASSERT_GT(pid, 0);
        // Resident size sampled while it runs; the trace's length tells how far it has got.
        std::vector<std::pair<double, long>> samples;
        const auto start = std::chrono::steady_clock::now();
        int status = -2;
        for (;;) {
            int raw = 0;
            const pid_t r = ::waitpid(pid, &raw, WNOHANG);
            if (r == pid) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                break;
            }
            ASSERT_GE(r, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (const long rss = RssKiB(pid); rss > 0) samples.emplace_back(t, rss);
            ASSERT_LT(t, 3000.0) << "seed " << s << " hangs";
        }
        EXPECT_EQ(status, 0) << "seed " << s;
        e2e::Trace t;
        ASSERT_TRUE(e2e::ReadTrace(trace, t)) << "seed " << s;
        ASSERT_FALSE(t.frames.empty());
        const int reached = t.frames.back().frame;
        long firstHalf = 0, secondHalf = 0;
        if (!samples.empty()) {
            const double mid = samples.back().first / 2;
            for (const auto& [when, rss] : samples) {
                long& half = when < mid ? firstHalf : secondHalf;
                half = std::max(half, rss);
            }
        }
        std::printf("monkey seed %d: %d of %d frames, peak RSS first half %ld KiB, second half %ld KiB\n", s, reached,
                    frames, firstHalf, secondHalf);
        // Growth is judged on long runs only: a short one is still filling its caches.
        if (frames >= 50000 && firstHalf > 0 && reached == frames) {
            EXPECT_LE(secondHalf - firstHalf, kGrowthKiB) << "seed " << s << " grows";
        }
    }
}
