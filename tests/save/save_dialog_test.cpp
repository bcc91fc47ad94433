/*
 * Drives the save and load dialog on a headless platform and checks its slot labels, prompts,
 * previews and load fade. A dialog test queues message box answers and dialog actions first, then
 * opens the dialog; when that call returns the log already holds the close, so results can be read
 * at once. Slot indexes count from 0 in code and file names but from 1 in text shown to the
 * player.
 */
#include <iconv.h>

#include <cstring>

#include "tests/save/save_fixture.h"
#include "ui/input.h"
#include "ui/menu_dialogs.h"
#include "ui/save_dialog.h"

namespace {

class SaveDialogTest : public SaveFixture {
protected:
    // Replaces the whole queue instead of appending, so actions left from an earlier dialog cannot
    // reach the next one.
    void Queue(std::vector<DialogAction> a) { plat->dialogs.queued.assign(a.begin(), a.end()); }
};

// Control ids used by the queued actions. The third field of an action is the list row, counted
// from 0; the button clicks pass 0.
constexpr int kOk = 1143, kClose = 1144, kList = 1146;

// A slash swallows the byte after it and the pair becomes one full-width space, so "a/xb/" loses
// its x and the lone slash at the end still gives a space. A null title shows dashes, while an
// empty one shows nothing after the number.
TEST(SlotLabelTest, LabelsNumberFromOneAndTurnSlashPairsIntoFullWidthSpaces) {
    const struct { int slot; const char* title; const char* label; } cases[] = {
        {0, nullptr, "・01  －－－－－－－－－－－－"},
        {3, "Start", "・04  Start"},
        {13, "a/ b", "・14  a　b"},
        {1, "a/xb/", "・02  a　b　"},
        {2, "", "・03  "},
        {4, "\x91\xe6\x88\xea\x98\x62", "・05  第一話"},
    };
    for (const auto& c : cases) EXPECT_EQ(SlotLabel(c.slot, c.title), c.label) << c.slot;
}

TEST(SlotLabelTest, DatesAsTheDialogAndTheLoadMenuShowThem) {
    SlotTime t;
    t.year = 2026, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5, t.second = 59;
    EXPECT_EQ(SlotDateLabel(t), "2026  03/07  09:05:59");
    // A one-digit month or day gets "/s" in front instead of a leading zero, so both fields keep
    // the same byte width.
    const struct { int month, day; const char* text; } cases[] = {
        {1, 5, "/s１月/s５日"},
        {10, 10, "１０月１０日"},
        {12, 31, "１２月３１日"},
        {9, 20, "/s９月２０日"},
    };
    for (const auto& c : cases) {
        t.month = uint16_t(c.month), t.day = uint16_t(c.day), t.hour = 23, t.minute = 0, t.second = 7;
        // CP932 in the game; compared here through the same bytes written out in UTF-8.
        const std::string text = SlotDateText(t);
        std::string expect = c.text;
        expect += "/r/s/s２３：００：０７";
        iconv_t cd = iconv_open("CP932", "UTF-8");
        std::string in = expect, out(64, '\0');
        char* s = in.data();
        char* d = out.data();
        size_t sl = in.size(), dl = out.size();
        iconv(cd, &s, &sl, &d, &dl);
        iconv_close(cd);
        // iconv lowers dl by the bytes it writes. These strings take 34 bytes in CP932, so dl ends
        // at 30 and 64 - 30 trims the padding off.
        out.resize(out.size() - dl);
        EXPECT_EQ(text, out) << c.month << "/" << c.day;
    }
}

TEST_F(SaveDialogTest, WithNoSavesEveryLineIsEmptyAndLoadDoesNothing) {
    g->GameMode = ModeMessage;
    Queue({{DialogAction::Select, kList, 4}, {DialogAction::Click, kOk, 0}, {DialogAction::Double, kList, 6}});
    // False opens the dialog for loading, true for saving. No Close click is queued, so the dialog
    // must also end when the actions run out.
    ASSERT_TRUE(OpenSaveLoadDialog(*g, false));
    EXPECT_TRUE(plat->boxes.shown.empty()) << "an empty slot asked to be loaded";
    EXPECT_EQ(g->GameMode, ModeMessage);
    EXPECT_EQ(g->render.ActiveEffect, 0);
    EXPECT_EQ(plat->dialogs.log, (std::vector<std::string>{"open 119", "close 119"}));
}

TEST_F(SaveDialogTest, SavingAsksWithTheSlotNumberAndStaysOpen) {
    std::strcpy(g->script.SceneTitle, "Scene/ two");
    g->script.CurrentBlock = 1;
    g->script.CommandCounter = 3;
    // Answers are used up in order: No goes to the OK click on row 3, Yes to the double click. The
    // first OK click must not consume one.
    plat->boxes.QueueAnswer(AnswerNo);
    plat->boxes.QueueAnswer(AnswerYes);
    Queue({{DialogAction::Click, kOk, 0},  // nothing selected: nothing asked
           {DialogAction::Select, kList, 3},
           {DialogAction::Click, kOk, 0},      // No
           {DialogAction::Double, kList, 3}}); // Yes
    ASSERT_TRUE(OpenSaveLoadDialog(*g, true));
    ASSERT_EQ(plat->boxes.shown.size(), 2u);
    EXPECT_EQ(plat->boxes.shown[0].text, "データ04番にセーブします。");
    EXPECT_EQ(plat->boxes.shown[0].caption, "セーブ確認");
    EXPECT_EQ(plat->boxes.shown[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(std::filesystem::exists(Slot(3)));
    EXPECT_FALSE(std::filesystem::exists(Slot(2)));
    char title[31];
    ASSERT_TRUE(Save_ReadSlotTitle(*g, 3, title, false));
    EXPECT_STREQ(title, "Scene/ two");
    // The stored title keeps its slash pair; only the label turns it into a space.
    EXPECT_EQ(SlotLabel(3, title), "・04  Scene　two");
}

TEST_F(SaveDialogTest, LoadingStartsTheFadeThatLoadsTheSlot) {
    g->script.CurrentBlock = 1;
    ASSERT_TRUE(Save_Write(*g, 6));
    // The OK button and a double click use different fade rates. Simplified effects change only
    // the double click, which then sets level 255 at once and records no start time.
    const struct { DialogAction action; bool simplified; int rate, level; bool started; } cases[] = {
        {{DialogAction::Click, kOk, 0}, false, 3000, 0, true},
        {{DialogAction::Double, kList, 6}, false, 2550, 0, true},
        {{DialogAction::Double, kList, 6}, true, 2550, 255, false},
        {{DialogAction::Click, kOk, 0}, true, 3000, 0, true},
    };
    for (const auto& c : cases) {
        // The game state is new for each case, but slot 6 survives because the folder stays the
        // same.
        Restart();
        g->GameMode = ModeMessage;
        g->ui.ClickCounter = 1;
        g->settings.SimplifiedEffects = c.simplified;
        plat->clock.Set(5000);
        plat->boxes.QueueAnswer(AnswerYes);
        // The final Close click is a sentinel: it must still be queued afterwards, which proves
        // the accepted load ended the dialog.
        Queue({{DialogAction::Select, kList, 6}, c.action, {DialogAction::Click, kClose, 0}});
        ASSERT_TRUE(OpenSaveLoadDialog(*g, false));
        ASSERT_EQ(plat->boxes.shown.size(), 1u);
        EXPECT_EQ(plat->boxes.shown[0].text, "データ07番をロードします。");
        EXPECT_EQ(plat->boxes.shown[0].caption, "ロード確認");
        EXPECT_EQ(plat->dialogs.queued.size(), 1u) << "the dialog stayed open after the load began";
        const LayerRecord& fade = g->render.Layers[LayerScreenFade];
        EXPECT_EQ(g->GameMode, ModeTransition);
        EXPECT_EQ(g->render.ActiveEffect, LayerScreenFade);
        EXPECT_EQ(g->ui.PendingTarget, 6);
        EXPECT_EQ(g->ui.ClickCounter, 0);
        EXPECT_EQ(uint32_t(fade.flags), 0x40000000u);
        EXPECT_EQ(fade.rate, c.rate);
        EXPECT_EQ(fade.level, c.level);
        EXPECT_EQ(g->render.EffectStartTime, c.started ? 5000u : 0u);
        EXPECT_EQ(g->sound.MusicFade.fadeState, 2);
    }
}

TEST_F(SaveDialogTest, ThePreviewShownIsTheSelectedSlots) {
    auto& bg = g->render.BackgroundBuffer;
    for (size_t i = 0; i + 2 < size_t(kFrameBytes); i += 3) bg[i] = 0, bg[i + 1] = 0, bg[i + 2] = 200;
    g->render.Layers[LayerBackground].flags = 1;
    g->render.Layers[LayerBackground].level = 255;
    ASSERT_TRUE(Save_Write(*g, 9));
    const std::vector<uint8_t> file = ReadFile(Slot(9));
    // The slot's preview reaches the sheet where the dialog paints it from.
    char title[31];
    ASSERT_TRUE(Save_ReadSlotTitle(*g, 9, title, true));
    const auto& sheet = g->render.ThumbnailSheet;
    // The sheet is 640 pixels wide and holds four 160 x 120 previews per row, so slot 9 sits at
    // column 9 % 4 = 1, row 9 / 4 = 2. The 480 bytes compared are one preview line of 160 pixels.
    const size_t at = (size_t(120 * 2) * 640 + 160 * 1) * 3;  // column 1, row band 2
    EXPECT_EQ(0, std::memcmp(&sheet[at], &file[10974], 480));
    std::vector<uint8_t> rgb(kPreviewW * kPreviewH * 3);
    SlotPreview_Get(*g, 9, rgb.data());
    EXPECT_EQ(rgb[0], file[10974 + 2]) << "red first";
    // The buffer still holds slot 9's picture, so black has to be written, not merely left in
    // place.
    SlotPreview_Get(*g, 15, rgb.data());
    for (uint8_t v : rgb) ASSERT_EQ(v, 0) << "no selection shows black";
}

TEST_F(SaveDialogTest, TheMenuCommandsOpenTheDialogsOnlyWhereTheGameAllowsIt) {
    EXPECT_TRUE(DialogAvailable(kCmdSave));
    EXPECT_TRUE(DialogAvailable(kCmdLoad));
    g->GameMode = ModeMessage;
    g->ui.ClickCounter = 1;
    EXPECT_TRUE(RunCommand(*g, kCmdSave));
    EXPECT_TRUE(RunCommand(*g, kCmdLoad));
    g->GameMode = ModeTransition;
    EXPECT_FALSE(RunCommand(*g, kCmdSave));
    // Three commands ran but only two pairs are logged, so the one refused during the transition
    // opened nothing.
    EXPECT_EQ(plat->dialogs.log, (std::vector<std::string>{"open 119", "close 119", "open 119", "close 119"}));
}

}  // namespace
