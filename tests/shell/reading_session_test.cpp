// A reader's session driven by an input script, checked through the trace alone: pages clicked
// through, the history opened with the wheel and left, skip mode on and off, a choice made with the
// keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/headless/headless.h"
#include "shell/headless_run.h"
#include "tiny_game.h"

namespace {

struct Frame {
    int frame, mode, run, block, counter;
};

std::vector<Frame> Parse(const std::string& trace) {
    std::vector<Frame> out;
    std::istringstream in(trace);
    for (std::string l; std::getline(in, l);) {
        Frame f{};
        if (std::sscanf(l.c_str(), "frame=%d mode=%d run=%d block=%d counter=%d", &f.frame, &f.mode, &f.run,
                        &f.block, &f.counter) == 5)
            out.push_back(f);
    }
    return out;
}

const Frame* At(const std::vector<Frame>& t, int frame) {
    for (const Frame& f : t)
        if (f.frame == frame) return &f;
    return nullptr;
}

// Block 1 is below 100, so skip mode passes every page there whether read or not.
const std::vector<std::string> kBlocks = {
    "%SetInitialize(\"Reading\",\"a\",\"b\",\"c\");%LoadScript(1);",
    "%SetMode(0);%SetWindow(0,1);"
    "%SetMessage(255,255,255,\"一\");%MoveAll(1);"
    "%SetMessage(255,255,255,\"二\");%MoveAll(1);"
    "%SetMessage(255,255,255,\"三\");%MoveAll(1);"
    "%SetMessage(255,255,255,\"四\");%MoveAll(1);"
    "%SetMessage(255,255,255,\"五\");%MoveAll(1);"
    "%SetMessage(255,255,255,\"六\");%MoveAll(1);"
    "%SetSelect(\"上\",\"下\");"
    "#%LoadScript(2);"
    "#%LoadScript(3);",
    "%SetMessage(255,255,255,\"A\");%MoveAll(1);%Game_END();",
    "%SetMessage(255,255,255,\"B\");%MoveAll(1);%Game_END();",
};

std::vector<Frame> Play(const TinyGame& game, const std::string& input, int* rc) {
    HeadlessOptions o;
    o.frames = 400;
    std::string error;
    EXPECT_TRUE(ParseInputScript(input, o.input, error)) << error;
    HeadlessPlatform hp(game.dir);
    std::ostringstream trace;
    *rc = RunHeadless(hp, o, &trace);
    return Parse(trace.str());
}

TEST(ReadingSession, ClicksHistorySkipAndAKeyboardChoice) {
    UsePrivateLockDir();
    TinyGame game(kBlocks);
    const std::string common =
        "1 answer yes\n"
        "30 click 300 200\n"   // page 1 -> 2
        "50 click 300 200\n"   // page 2 -> 3
        "70 wheel up\n"        // the history: page 2
        "75 wheel up\n"        // page 1
        "80 wheel down\n"      // page 2
        "85 click 300 200\n"   // leave the history
        "100 click 300 200\n"  // page 3 -> 4
        "120 click 560 365\n"  // the skip button: pages 4 to 6 pass by themselves
        "150 key down down\n"
        "151 key down up\n"
        "153 key return down\n"
        "154 key return up\n";
    const std::string skipOff = "145 rclick\n";  // over the choice: skip off
    const std::string last = "250 click 300 200\n";

    int rc = -1;
    const auto t = Play(game, common + skipOff + last, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_FALSE(t.empty());

    // Pages wait for their click: the counter stands still until frame 30.
    const Frame* before = At(t, 29);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->mode, 0);
    EXPECT_EQ(before->run, 0);
    const int counterAtFirstPage = before->counter;
    EXPECT_GT(At(t, 45)->counter, counterAtFirstPage);

    // The history opens with the wheel, keeps the script waiting, and the click leaves it.
    for (int f : {70, 75, 80, 84}) EXPECT_EQ(At(t, f)->mode, 10) << f;
    EXPECT_EQ(At(t, 84)->counter, At(t, 69)->counter);
    EXPECT_EQ(At(t, 85)->mode, 0);
    EXPECT_EQ(At(t, 99)->counter, At(t, 85)->counter) << "leaving the history does not turn the page";

    // Skip mode: from the button click to the choice with no click in between.
    const Frame* skipStart = At(t, 119);
    const auto choice = std::find_if(t.begin(), t.end(), [](const Frame& f) { return f.mode == 5; });
    ASSERT_NE(choice, t.end());
    EXPECT_GT(choice->frame, 120);
    EXPECT_LT(choice->frame, 145) << "three pages should pass within a second in skip mode";
    EXPECT_EQ(choice->counter, skipStart->counter + 5);  // two pages of two commands, then the choice

    // Down then Return chose the second row: block 3, never block 2.
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const Frame& f) { return f.block == 3; }));
    EXPECT_FALSE(std::any_of(t.begin(), t.end(), [](const Frame& f) { return f.block == 2; }));

    // Skip was switched off over the choice, so block 3's page waits for the last click.
    EXPECT_GE(t.back().frame, 250);
    const auto waiting = std::find_if(t.begin(), t.end(), [](const Frame& f) { return f.block == 3; });
    EXPECT_LT(waiting->frame, 200);

    // The same session without switching skip off runs through block 3 without that click.
    const auto fast = Play(game, common + last, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_FALSE(fast.empty());
    EXPECT_LT(fast.back().frame, 250);
}

}  // namespace
