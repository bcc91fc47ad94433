/*
 * Drives a modal dialog from a queue of scripted actions and checks which handlers run, in what
 * order, and what state the controls end in. A test that needs input queues it first and then
 * hands the dialog to RunDialog, which takes the actions in order and returns once the dialog has
 * ended. The dialog records its handler calls itself, while the headless platform logs opening,
 * refusals and closing, so the two records can be compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/game.h"
#include "ui/dialog_model.h"

namespace {

// A dialog with one of each kind of control that records what its handlers saw.
class ProbeDialog : public Dialog {
public:
    ProbeDialog() : Dialog(900, "probe", 300, 200) {
        AddButton(1, "OK", {0, 0, 80, 24});
        AddButton(2, "閉じる", {90, 0, 80, 24});
        AddCheckBox(10, "check", {0, 30, 100, 20});
        AddRadio(20, "a", {0, 60, 60, 20}, 1).checked = true;
        AddRadio(21, "b", {60, 60, 60, 20}, 1);
        AddRadio(30, "other group", {120, 60, 60, 20}, 2).checked = true;
        AddListBox(40, {0, 90, 200, 60}).items = {"zero", "one", "two"};
        AddSlider(50, {0, 160, 200, 20}, 0, 20);
        AddLabel(60, "label", {0, 185, 100, 15});
        AddButton(70, "off", {180, 0, 60, 24}).enabled = false;
    }
    void OnOpen(Game&) override { seen.push_back("open"); }
    // The call is recorded before End, and the value given to End is what RunDialog returns.
    void OnClick(Game&, int id) override {
        seen.push_back("click " + std::to_string(id));
        if (id == 1) End(1);
        if (id == 2) End(0);
    }
    void OnSelect(Game&, int id, int i) override { seen.push_back("select " + std::to_string(id) + " " + std::to_string(i)); }
    void OnDouble(Game&, int id, int i) override { seen.push_back("double " + std::to_string(id) + " " + std::to_string(i)); }
    void OnSlider(Game&, int id, int v) override { seen.push_back("slider " + std::to_string(id) + " " + std::to_string(v)); }
    // The base handler must still run, since it is what ends the dialog on a cancel.
    void OnCancel(Game& g) override {
        seen.push_back("cancel");
        Dialog::OnCancel(g);
    }
    void OnClosed(Game&) override { seen.push_back("closed"); }
    std::vector<std::string> seen;
};

class DialogModelTest : public ::testing::Test {
protected:
    // Declared before the game so that it is destroyed after it; the game is built on this
    // platform.
    HeadlessPlatform plat{std::filesystem::temp_directory_path()};
    std::unique_ptr<Game> g = std::make_unique<Game>(plat.platform);
    // Replaces whatever an earlier run left in the queue.
    void Queue(std::vector<DialogAction> a) { plat.dialogs.queued.assign(a.begin(), a.end()); }
};

TEST_F(DialogModelTest, ControlsChangeBeforeTheirHandlersRun) {
    ProbeDialog d;
    Queue({{DialogAction::Click, 10, 0},
           {DialogAction::Click, 21, 0},
           {DialogAction::Select, 40, 2},
           {DialogAction::Double, 40, 1},
           {DialogAction::Double, 40, 1},
           {DialogAction::Slider, 50, 99},
           {DialogAction::Slider, 50, -3},
           {DialogAction::Click, 1, 0},
           {DialogAction::Click, 10, 0}});  // after the end: never taken
    EXPECT_EQ(RunDialog(*g, d), 1);
    EXPECT_TRUE(d.Find(10)->checked);
    EXPECT_FALSE(d.Find(20)->checked);
    EXPECT_TRUE(d.Find(21)->checked);
    EXPECT_TRUE(d.Find(30)->checked) << "a radio button of another group";
    EXPECT_EQ(d.Find(40)->selected, 1);
    EXPECT_EQ(d.Find(50)->value, 0);
    EXPECT_EQ(d.seen, (std::vector<std::string>{"open", "click 10", "click 21", "select 40 2", "select 40 1",
                                                "double 40 1", "double 40 1", "slider 50 20", "slider 50 0",
                                                "click 1", "closed"}));
    // The click queued behind the OK button is still there, so the loop stops as soon as the
    // dialog has ended.
    EXPECT_EQ(plat.dialogs.queued.size(), 1u);
    EXPECT_EQ(plat.dialogs.log, (std::vector<std::string>{"open 900", "close 900"}));
    EXPECT_EQ(plat.dialogs.open, 0);
}

TEST_F(DialogModelTest, ActionsTheDialogCannotTakeAreRefusedAndChangeNothing) {
    const struct { DialogAction action; const char* why; } cases[] = {
        {{DialogAction::Click, 999, 0}, "no control 999"},
        {{DialogAction::Click, 70, 0}, "control 70 is disabled"},
        {{DialogAction::Click, 40, 0}, "not a button"},
        {{DialogAction::Click, 60, 0}, "not a button"},
        {{DialogAction::Select, 1, 0}, "not a list box"},
        {{DialogAction::Select, 40, 3}, "no line 3"},
        {{DialogAction::Double, 40, -1}, "no line -1"},
        {{DialogAction::Slider, 10, 5}, "not a slider"},
    };
    for (const auto& c : cases) {
        ProbeDialog d;
        plat.dialogs.log.clear();
        Queue({c.action});
        // The refused action was the only one queued, so the dialog is then cancelled and returns
        // 0.
        EXPECT_EQ(RunDialog(*g, d), 0);
        EXPECT_EQ(d.seen, (std::vector<std::string>{"open", "cancel", "closed"})) << c.why;
        // The three entries are the opening, the refusal with its reason, and the closing.
        ASSERT_EQ(plat.dialogs.log.size(), 3u);
        EXPECT_NE(plat.dialogs.log[1].find(c.why), std::string::npos) << plat.dialogs.log[1];
        EXPECT_EQ(d.Find(40)->selected, -1);
        EXPECT_FALSE(d.Find(10)->checked);
    }
}

TEST_F(DialogModelTest, RunningOutOfLinesClosesAsTheCloseButtonWould) {
    ProbeDialog d;
    Queue({{DialogAction::Click, 10, 0}});
    EXPECT_EQ(RunDialog(*g, d), 0);
    EXPECT_EQ(d.seen, (std::vector<std::string>{"open", "click 10", "cancel", "closed"}));
}

TEST_F(DialogModelTest, ADialogThatWillNotCloseStillEnds) {
    // Leaves out the base OnCancel, so nothing in the handler ends the dialog and RunDialog has to
    // do it.
    struct Stubborn : ProbeDialog {
        void OnCancel(Game&) override { seen.push_back("cancel"); }
    } d;
    EXPECT_EQ(RunDialog(*g, d), 0);
    EXPECT_TRUE(d.Ended());
    EXPECT_EQ(d.seen.back(), "closed");
}

TEST_F(DialogModelTest, WithoutWindowOrScriptTheDialogDoesNotRun) {
    plat.platform.dialogs = nullptr;  // the headless window runs no modal loop
    ProbeDialog d;
    // -1 tells a dialog that never ran from one that was cancelled, which gives 0; not even OnOpen
    // is called.
    EXPECT_EQ(RunDialog(*g, d), -1);
    EXPECT_EQ(d.seen, (std::vector<std::string>{}));
}

}  // namespace
