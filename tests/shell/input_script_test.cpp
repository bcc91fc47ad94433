/*
 * Feeds small texts to ParseInputScript, the reader of the input scripts that drive headless runs,
 * and checks the list of actions or the error it gives back. Accepted scripts are compared field
 * by field, for plain input and for dialog lines. Refused ones must name the line at fault and say
 * what was expected there.
 */
#include <gtest/gtest.h>

#include "shell/headless_run.h"

namespace {

TEST(InputScriptTest, ReadsEveryActionInFrameOrder) {
    // The lines are out of frame order on purpose and mix letter case, a carriage return at a
    // line's end, a comment and a blank line.
    const std::string text =
        "# a comment, then a blank line\n"
        "\n"
        "12 click 100 -5\r\n"
        "3 key PageDown down\n"
        "3 key return UP\n"
        "7 wheel up\n"
        "7 wheel down\n"
        "1 move 639 479\n"
        "2 rclick\n"
        "9 answer yes\n9 answer NO\n9 answer ok\n9 answer cancel\n"
        "13 menu 40046\n";
    std::vector<InputAction> a;
    std::string error;
    ASSERT_TRUE(ParseInputScript(text, a, error)) << error;
    ASSERT_EQ(a.size(), 12u);
    std::vector<int> frames;
    for (const auto& x : a) frames.push_back(x.frame);
    // Actions on the same frame keep the order of the script: in frame 3 PageDown goes down before
    // Return comes up, and the four answers of frame 9 stay as written.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 3, 7, 7, 9, 9, 9, 9, 12, 13}));

    EXPECT_EQ(a[0].kind, InputAction::Move);
    EXPECT_EQ(a[0].x, 639);
    EXPECT_EQ(a[1].kind, InputAction::RightClick);
    EXPECT_EQ(a[2].key, Key::PageDown);
    EXPECT_TRUE(a[2].down);
    EXPECT_EQ(a[3].key, Key::Return);
    EXPECT_FALSE(a[3].down);
    // The wheel has no direction field of its own: down is true for a turn up and false for a turn
    // down.
    EXPECT_TRUE(a[4].down) << "wheel up";
    EXPECT_FALSE(a[5].down);
    EXPECT_EQ(a[6].answer, AnswerYes);
    EXPECT_EQ(a[7].answer, AnswerNo);
    EXPECT_EQ(a[8].answer, AnswerOk);
    EXPECT_EQ(a[9].answer, AnswerCancel);
    EXPECT_EQ(a[10].kind, InputAction::Click);
    EXPECT_EQ(a[10].y, -5);
    // The click stands third in the text, so the comment and the blank line are counted, and
    // sorting by frame keeps the number.
    EXPECT_EQ(a[10].line, 3);
    EXPECT_EQ(a[11].kind, InputAction::Menu);
    EXPECT_EQ(a[11].command, 40046);
}

TEST(InputScriptTest, DialogLinesNameTheControlAndItsValue) {
    std::vector<InputAction> a;
    std::string error;
    ASSERT_TRUE(ParseInputScript("4 dialog click 1143\n4 dialog SELECT 1146 3\n4 dialog double 1146 13\n"
                                 "4 dialog slider 1010 -2\n",
                                 a, error))
        << error;
    ASSERT_EQ(a.size(), 4u);
    // A click carries no value and reads as 0. A slider may go below zero, as -2 does here.
    const struct { DialogAction::Kind kind; int control, value; } want[] = {
        {DialogAction::Click, 1143, 0}, {DialogAction::Select, 1146, 3}, {DialogAction::Double, 1146, 13},
        {DialogAction::Slider, 1010, -2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i].kind, InputAction::DialogLine);
        EXPECT_EQ(a[i].dialog.kind, want[i].kind) << i;
        EXPECT_EQ(a[i].dialog.control, want[i].control) << i;
        EXPECT_EQ(a[i].dialog.value, want[i].value) << i;
    }
}

TEST(InputScriptTest, BadLinesAreNamed) {
    // Each text has one fault, paired with words its message must contain. Frames start at 1, so 0
    // is refused like a word; 999999999999 is a number but does not fit a 32-bit int; and a list
    // index of -1 is refused although a slider takes negative values.
    const struct { const char* text; const char* mentions; } cases[] = {
        {"0 click 1 2", "frame"},
        {"x click 1 2", "frame"},
        {"5", "missing action"},
        {"5 click 1", "click X Y"},
        {"5 click 1 y", "numbers"},
        {"5 click 1 999999999999", "numbers"},
        {"5 rclick now", "rclick"},
        {"5 key Tab down", "unknown key"},
        {"5 key Return pressed", "down or up"},
        {"5 wheel left", "up or down"},
        {"5 answer maybe", "yes, no, ok or cancel"},
        {"5 jump 1 2", "unknown action"},
        {"5 menu", "menu ID"},
        {"5 menu auto", "menu ID"},
        {"5 dialog", "dialog click|select|double|slider"},
        {"5 dialog press 1", "dialog click|select|double|slider"},
        {"5 dialog click", "dialog click ID"},
        {"5 dialog click 1143 2", "dialog click ID"},
        {"5 dialog select 1146", "dialog select ID INDEX"},
        {"5 dialog double 1146 -1", "dialog double ID INDEX"},
        {"5 dialog slider 1 x", "dialog slider ID VALUE"},
    };
    for (const auto& c : cases) {
        std::vector<InputAction> a;
        std::string error;
        EXPECT_FALSE(ParseInputScript(std::string("1 move 0 0\n# fine\n") + c.text + "\n", a, error)) << c.text;
        // rfind from position 0 matches at the very start or not at all, so the message has to
        // begin with the line number.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

}  // namespace
