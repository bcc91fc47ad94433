// A reader with a game controller, through the headless `pad` lines: A turns the page, the
// right trigger held skips like Ctrl, the D-pad moves over the choice rows and A picks one, B
// hides the window, the shoulder buttons switch skip and auto mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/gamepad.h"
#include "platform/headless/headless.h"
#include "shell/game_mode.h"
#include "shell/headless_run.h"
#include "tiny_game.h"

namespace {

// The numbers read back from one trace line. The tests compare counter between frames to tell
// whether the script has moved on, and search block to see which branch ran.
struct Frame {
    int frame, mode, run, block, counter;
};

// Parses the input text, runs the game headless in its own folder and turns the trace into Frames.
// A failed parse or a non-zero exit code is recorded as a test failure, but the frames gathered so
// far are still returned.
std::vector<Frame> Play(const TinyGame& game, const std::string& input) {
    HeadlessOptions o;
    o.frames = 300;
    std::string error;
    EXPECT_TRUE(ParseInputScript(input, o.input, error)) << error;
    HeadlessPlatform hp(game.dir);
    std::ostringstream trace;
    EXPECT_EQ(RunHeadless(hp, o, &trace), 0);
    std::vector<Frame> out;
    std::istringstream in(trace.str());
    for (std::string l; std::getline(in, l);) {
        Frame f{};
        // A line counts when its first five fields parse; whatever follows them is ignored, and a
        // line of another shape is dropped.
        if (std::sscanf(l.c_str(), "frame=%d mode=%d run=%d block=%d counter=%d", &f.frame, &f.mode, &f.run,
                        &f.block, &f.counter) == 5)
            out.push_back(f);
    }
    return out;
}

// The position in this list is the block number: block 0 loads block 1, whose choice leads to
// block 2 for the row U and block 3 for the row D. Adding a block in the middle would shift the
// LoadScript numbers.
const std::vector<std::string> kBlocks = {
    "%SetInitialize(\"Pad\",\"a\",\"b\",\"c\");%LoadScript(1);",
    "%SetMode(0);%SetWindow(0,1);"
    "%SetMessage(255,255,255,\"A\");%MoveAll(1);"
    "%SetMessage(255,255,255,\"B\");%MoveAll(1);"
    "%SetMessage(255,255,255,\"C\");%MoveAll(1);"
    "%SetSelect(\"U\",\"D\");#%LoadScript(2);#%LoadScript(3);",
    "%SetMessage(255,255,255,\"X\");%MoveAll(1);%Game_END();",
    "%SetMessage(255,255,255,\"Y\");%MoveAll(1);%Game_END();",
};

}  // namespace

TEST(Gamepad, PagesSkipAndAChoiceWithTheController) {
    UsePrivateLockDir();
    TinyGame game(kBlocks);
    const auto t = Play(game,
                        "1 answer yes\n"
                        "30 pad a down\n31 pad a up\n"      // page A -> B
                        "50 pad b down\n51 pad b up\n"      // hides the window
                        "60 pad b down\n61 pad b up\n"      // and shows it again
                        "70 pad rt down\n110 pad rt up\n"   // B and C pass by themselves
                        "130 pad down down\n131 pad down up\n"
                        "140 pad a down\n141 pad a up\n");  // the second row
    ASSERT_FALSE(t.empty());
    // Finds the record of a given frame number; a frame the run did not reach gives t.end().
    auto at = [&](int frame) { return std::find_if(t.begin(), t.end(), [&](const Frame& f) { return f.frame == frame; }); };
    ASSERT_NE(at(29), t.end());
    EXPECT_GT(at(45)->counter, at(29)->counter) << "A turns the page";
    EXPECT_EQ(at(55)->mode, ModeWindowHidden) << "B hides the window";
    EXPECT_EQ(at(65)->mode, ModeMessage);
    // Frame 69 comes after both presses of B and just before the trigger goes down at 70, so an
    // equal counter covers hiding and showing together.
    EXPECT_EQ(at(69)->counter, at(45)->counter) << "hiding and showing turn no page";
    // Frame 125 lies between the trigger's release at 110 and the D-pad at 130, so the choice is
    // on screen with nothing picked yet.
    EXPECT_EQ(at(125)->mode, ModeChoice2) << "the trigger held skipped to the choice";
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const Frame& f) { return f.block == 3; }));
    EXPECT_FALSE(std::any_of(t.begin(), t.end(), [](const Frame& f) { return f.block == 2; }));
}

// Drives the mapper directly, without a game: what it would post is collected in sent, and held
// keys are asked for through KeyDown.
TEST(Gamepad, ShoulderButtonsSendSkipAndAutoAndTheStickActsAsArrows) {
    GamepadMapper pad;
    std::vector<WindowEvent> sent;
    int menus = 0;
    pad.post = [&](const WindowEvent& e) { sent.push_back(e); };
    pad.openMenuBar = [&] { ++menus; };
    const struct {
        PadButton button;
        WindowEvent::Type type;
        int value;
    } presses[] = {{PadButton::A, WindowEvent::LeftDown, 0},
                   {PadButton::B, WindowEvent::RightDown, 0},
                   {PadButton::LeftShoulder, WindowEvent::Command, 40068},
                   {PadButton::RightShoulder, WindowEvent::Command, 40046}};
    for (const auto& p : presses) {
        // Emptied for each button, so a size of one after press, repeat and release shows that the
        // release posts nothing either.
        sent.clear();
        pad.Button(p.button, true);
        pad.Button(p.button, true);  // a repeated report of the same press sends nothing more
        pad.Button(p.button, false);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, p.type);
        EXPECT_EQ(sent[0].value, p.value);
    }
    pad.Button(PadButton::Start, true);
    EXPECT_EQ(menus, 1);

    // Negative is up. The later report of 8000 counts as the middle, so it also lets go of the Up
    // that -30000 had pressed.
    pad.StickY(-30000);
    EXPECT_TRUE(pad.KeyDown(Key::Up));
    pad.StickY(8000);  // resting near the middle moves nothing
    EXPECT_FALSE(pad.KeyDown(Key::Up));
    EXPECT_FALSE(pad.KeyDown(Key::Down));
    pad.Trigger(30000);
    EXPECT_TRUE(pad.KeyDown(Key::Control));
    // Reset lets go of a held key without a report that the trigger came back.
    pad.Reset();
    EXPECT_FALSE(pad.KeyDown(Key::Control));

    PadButton b;
    EXPECT_TRUE(PadButtonFromName("RB", b));
    EXPECT_EQ(b, PadButton::RightShoulder);
    EXPECT_FALSE(PadButtonFromName("z", b));
    std::vector<InputAction> lines;
    std::string error;
    EXPECT_FALSE(ParseInputScript("5 pad q down\n", lines, error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    // The button is known here, so it is the word after it that gets refused.
    EXPECT_FALSE(ParseInputScript("5 pad a sideways\n", lines, error));
}
