/*
 * Runs small scripts through the interpreter and checks what the system commands leave behind in
 * modes, layers, menu state, settings and the headless platform's records. Run loads a new
 * one-block scenario and executes it, but the rest of the game stays as it was, so a later Run in
 * the same test builds on what an earlier one left. Since Load sets ScriptRun to 1, a 0 seen
 * afterwards comes from the script's commands. The menu tests at the end call UpdateMenuState and
 * MenuStateForMode directly, without a script.
 */
#include <cstring>
#include <fstream>
#include <string>

#include "archive/format/rle.h"
#include "archive/format/writers.h"
#include "scenario_fixture.h"
#include "ui/menu_state.h"

namespace {

class SystemTest : public ScenarioTest {
protected:
    // Parses ahead on a copy of the position, so looking for the next command does not move the
    // script. The loop goes by what is left to parse and not by ScriptRun, so commands behind one
    // that stops the script still run. The limit of 1000 ends a script that jumps back to itself.
    void Run(const std::string& script) {
        Load({script});
        // Exactly the commands there are: a fetch past the last one would stop the script.
        for (int i = 0; i < 1000; ++i) {
            size_t pos = S().ScriptPosition;
            CommandLine next;
            if (!ParseCommand(S().ScenarioBuffer, pos, next)) break;
            Step();
        }
    }
    LayerRecord& Layer(int i) { return g->render.Layers[i]; }
    bool ReturnEnabled() { return FindMenuItem(g->ui.MenuBar, kCmdReturnToTitle)->enabled; }
    // Needs an id that has an item in the menu: FindMenuItem gives nullptr for the others, and the
    // result is used directly.
    bool Checked(int id) { return FindMenuItem(g->ui.MenuBar, id)->checked; }
};

struct ModeCase {
    int mode;
    int scriptRun;
    bool returnEnabled;
};

TEST_F(SystemTest, SetModeStopsTheScriptAndGraysReturnByMode) {
    const ModeCase cases[] = {
        {ModeMessage, 1, false},   {ModeMessageB, 1, false},  {ModeMenu, 0, true},
        {ModeTitleMenu, 0, false}, {ModeLoadMenu, 0, false},  {ModeImageButton, 1, false},
        {ModeFlagMenu, 0, true},   {ModeCounterMenu, 0, true}, {ModeFlagMenuB, 0, false},
        {ModeLoadMenuChosen, 1, false}, {ModeVideo, 1, false}, {ModeGallery, 1, true},
        {ModeGalleryB, 1, true},   {ModeHalt, 1, false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        g->GameMode = ModeScript;
        Layer(LayerModeButton).flags = 1;
        Layer(LayerCursor).flags = 1;
        Layer(LayerMenu).flags = 0;
        // The 5 is param and the 1 is flags; the gallery modes must turn them into -1 and 0, the
        // others leave them alone.
        Layer(LayerCharacter0) = LayerRecord{0, 0, 0, 0, 0, 0, 0, 5, 1, 0};
        g->ui.ChoiceCursor = 2;
        // Starts with Return enabled, so a grayed item afterwards is the command's doing.
        UpdateMenuState(*g, 0x8);
        Run("%SetMode(" + std::to_string(c.mode) + ");");
        EXPECT_EQ(g->GameMode, c.mode);
        EXPECT_EQ(S().ScriptRun, c.scriptRun);
        EXPECT_EQ(ReturnEnabled(), c.returnEnabled);
        EXPECT_EQ(Layer(LayerModeButton).flags, c.mode == ModeImageButton ? 1 : 0);
        const bool cursorHidden = c.mode == ModeMessage || c.mode == ModeVideo;
        EXPECT_EQ(Layer(LayerCursor).flags, cursorHidden ? 0 : 1);
        const bool menuShown = c.mode == ModeLoadMenu || c.mode == ModeLoadMenuChosen;
        EXPECT_EQ(Layer(LayerMenu).flags, menuShown ? 1 : 0);
        // Only ModeLoadMenu clears the choice; ModeLoadMenuChosen shows the same layer but keeps
        // it.
        EXPECT_EQ(g->ui.ChoiceCursor, c.mode == ModeLoadMenu ? -1 : 2);
        const bool gallery = c.mode == ModeGallery || c.mode == ModeGalleryB;
        EXPECT_EQ(Layer(LayerCharacter0).flags, gallery ? 0 : 1);
        EXPECT_EQ(Layer(LayerCharacter0).param, gallery ? -1 : 5);
    }
}

TEST_F(SystemTest, ImageButtonModeReturnsToTheModeItCameFrom) {
    for (int from : {ModeMessage, ModeMessageB}) {
        SCOPED_TRACE(from);
        g->GameMode = from;
        // The 12 is ModeImageButton. By the end of this script the button layer's param holds the
        // mode that was left, which EraseButton goes back to.
        Run("%SetButton(4,5,6);%SetMode(12);");
        const LayerRecord& b = Layer(LayerModeButton);
        EXPECT_EQ(g->GameMode, ModeImageButton);
        EXPECT_EQ(b.x, 30);
        EXPECT_EQ(b.y, 30);
        EXPECT_EQ(b.srcY, 200);
        EXPECT_EQ(b.width, 120);
        EXPECT_EQ(b.height, 30);
        EXPECT_EQ(b.level, 255);
        EXPECT_EQ(b.flags, 1);
        EXPECT_EQ(b.param, from);
        Run("%EraseButton();");
        EXPECT_EQ(g->GameMode, from);
        EXPECT_EQ(b.flags, 0);
        EXPECT_EQ(g->ui.ImageList[0].image, 0);
        EXPECT_EQ(g->render.ActiveEffect, 0);  // no cycled picture was shown
    }
}

TEST_F(SystemTest, EraseButtonCrossFadesBackFromACycledPicture) {
    // Backgrounds 0..3, each one flat colour whose blue byte is its number + 10.
    std::vector<odn::Bytes> pictures;
    for (uint8_t n = 0; n < 4; ++n) {
        std::vector<uint8_t> pixels(size_t(640) * 480 * 3, 0);
        // Three bytes a pixel, blue first. Picture 3 gets 13, which tells it from the other
        // pictures and from the zeroed buffer.
        for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = uint8_t(n + 10);
        pictures.push_back(odn::EncodeRle24(pixels.data(), 640 * 480));
    }
    odn::Bytes archive;
    ASSERT_TRUE(odn::BuildRelativeArchive(pictures, archive));
    // The temporary stream closes at the end of this statement, so the archive is complete on disk
    // before the script needs it.
    std::ofstream(dir / "Data00.odn", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

    g->render.NextBackgroundBuffer.assign(kFrameAlloc, 0);
    Layer(LayerModeButton).param = ModeMessage;
    Layer(LayerBackground).param = 3;
    // SetButton leaves JumpIndex at 0, and EraseButton then starts no effect, as in the test
    // above; 2 stands for a picture cycled to since.
    g->ui.JumpIndex = 2;
    Run("%EraseButton();");
    EXPECT_EQ(Layer(LayerNextBackground).flags, 0x800000);
    EXPECT_EQ(Layer(LayerNextBackground).level, 0);
    EXPECT_EQ(Layer(LayerNextBackground).rate, 4);
    EXPECT_EQ(g->render.ActiveEffect, 2);
    EXPECT_EQ(g->ui.JumpIndex, 0);
    // The scene's own background came back, not a cycled picture.
    EXPECT_EQ(g->render.NextBackgroundBuffer[PixelOffset(320, 240)], 13);
    EXPECT_EQ(g->QuitRequested.load(), 0);
}

TEST_F(SystemTest, SetButtonTakesImagesUpToTheFirstZeroAndAtMostEight) {
    g->ui.JumpIndex = 3;
    Run("%SetButton(1,2,3,4,5,6,7,8,9,10);");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g->ui.ImageList[i].image, i + 1);
    EXPECT_EQ(g->ui.JumpIndex, 0);
    // The 0 ends the list, so the 9 is not stored, and the slots filled by the first call are
    // cleared rather than left over.
    Run("%SetButton(7,0,9);");
    EXPECT_EQ(g->ui.ImageList[0].image, 7);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(g->ui.ImageList[i].image, 0) << i;
}

struct DelayCase {
    int autoSpeed;
    int cells;
    int voiceEntry;
    int voiceCharacter;
    bool voiceOn;
    bool waitForVoice;
    int expected;
};

TEST_F(SystemTest, MoveAllAutoDelayFollowsPageLengthAndVoice) {
    // The delays fit a base that covers 22 cells plus a step for each cell beyond: at speed 1, 30
    // cells give 1600 + 8 * 75 = 2200; at speed 2, 2400 + 8 * 125 = 3400; at speed 0, 800 + 8 * 25
    // = 1000. Speed 7 is outside those three and gets the speed 0 figures: 23 cells make 800 + 25
    // = 825.
    const DelayCase cases[] = {
        {1, 10, 0, 0, true, true, 1600},  {1, 22, 0, 0, true, true, 1600}, {1, 30, 0, 0, true, true, 2200},
        {2, 10, 0, 0, true, true, 2400},  {2, 30, 0, 0, true, true, 3400}, {0, 10, 0, 0, true, true, 800},
        {0, 30, 0, 0, true, true, 1000},  {7, 23, 0, 0, true, true, 825},
        // A voice that plays, waited for: its end already set the time.
        {1, 30, 12, 2, true, true, 0},
        {1, 30, 12, 2, false, true, 2200},  // that character's voice is off
        {1, 30, 12, 2, true, false, 2200},  // auto mode does not wait for voices
        {1, 30, 12, 99, true, true, 2200},  // no such character: nothing plays
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.autoSpeed << " cells " << c.cells << " voice "
                                          << c.voiceEntry << "/" << c.voiceCharacter);
        g->settings.AutoSpeed = static_cast<uint8_t>(c.autoSpeed);
        g->settings.WaitForVoice = c.waitForVoice;
        // The switch belongs to one character, and 2 is the speaker in the rows that test it.
        g->sound.settings.voiceOn[2] = c.voiceOn;
        g->ui.History[0].voiceEntry = c.voiceEntry;
        g->ui.History[0].voiceCharacter = c.voiceCharacter;
        Layer(LayerMessageText).height = c.cells;
        // No row expects -1, so the 0 of the voiced row must have been written by MoveAll.
        g->ui.AutoWaitLength = -1;
        Run("%MoveAll(1);");
        EXPECT_EQ(g->ui.AutoWaitLength, c.expected);
    }
}

TEST_F(SystemTest, MoveAllWaitsForClicksAndShowsTheIcon) {
    g->GameMode = ModeMessage;
    UpdateMenuState(*g, 0x4);
    // 0 counts as no start yet, so MoveAll takes the clock's 5000; the 7777 further down is kept.
    g->ui.AutoWaitStart = 0;
    plat->clock.Set(5000);
    Run("%MoveAll(2);");
    EXPECT_EQ(S().ScriptRun, 0);
    EXPECT_EQ(g->ui.ClickCounter, 2);
    EXPECT_EQ(g->ui.AutoWaitStart, 5000);
    EXPECT_TRUE(ReturnEnabled());
    EXPECT_EQ(Layer(LayerCursor).flags, 1);
    EXPECT_EQ(Layer(LayerCursor).height, 24);
    EXPECT_EQ(Layer(LayerCursor).param, 5000);

    // An earlier start (a voice's end) is kept; 0 clicks goes straight on, icon and all.
    g->ui.AutoWaitStart = 7777;
    Layer(LayerCursor).flags = 0;
    Run("%MoveAll(0);");
    EXPECT_EQ(g->ui.AutoWaitStart, 7777);
    EXPECT_EQ(S().ScriptRun, 1);
    EXPECT_EQ(g->ui.ClickCounter, 0);
    EXPECT_EQ(Layer(LayerCursor).flags, 1);

    // Outside the message modes there is no icon.
    g->GameMode = ModeScript;
    Layer(LayerCursor).flags = 0;
    Run("%MoveAll(1);");
    EXPECT_EQ(Layer(LayerCursor).flags, 0);
    EXPECT_EQ(S().ScriptRun, 0);
}

// Reset clears Flags and Counters but keeps LongCounters and OmakeFlags. It leaves the loaded
// scenario and the position in it alone, so the SetFlag right behind it still runs.
TEST_F(SystemTest, ResetClearsTheGameAndTheScriptGoesOn) {
    S().Flags[3] = 1;
    S().Counters[4] = 9;
    S().LongCounters[1] = 5;
    S().OmakeFlags[2] = 1;
    Run("%Reset();%SetFlag(7);");
    EXPECT_EQ(S().Flags[3], 0);
    EXPECT_EQ(S().Counters[4], 0);
    EXPECT_EQ(S().LongCounters[1], 5);
    EXPECT_EQ(S().OmakeFlags[2], 1);
    EXPECT_EQ(S().Flags[7], 1);
    EXPECT_EQ(g->GameMode, ModeScript);
}

TEST_F(SystemTest, NamesAreCutToTheirStores) {
    const std::string longText(300, 'n');
    Run("%SetTitle(\"" + longText + "\");");
    // One byte is kept for the terminator, so the store takes sizeof - 1 characters.
    EXPECT_EQ(std::string(S().SceneTitle), longText.substr(0, sizeof(S().SceneTitle) - 1));
    Run("%SetTitle(\"short\");");
    EXPECT_STREQ(S().SceneTitle, "short");

    S().ScriptRun = 0;
    Load({"%SetInitialize(\"" + longText + "\",\"v1\",\"v2\",\"" + longText + "\");"});
    // Load has just set ScriptRun to 1; clearing it again shows that SetInitialize itself sets it.
    // Step is used because Run would call Load once more and hide that.
    S().ScriptRun = 0;
    Step();
    EXPECT_EQ(S().ScriptRun, 1);
    EXPECT_EQ(std::string(g->shell.WindowClassName), longText.substr(0, sizeof(g->shell.WindowClassName) - 1));
    EXPECT_STREQ(g->shell.VoiceNames[0], "v1");
    EXPECT_STREQ(g->shell.VoiceNames[1], "v2");
    EXPECT_EQ(std::strlen(g->shell.VoiceNames[2]), sizeof(g->shell.VoiceNames[2]) - 1);
}

TEST_F(SystemTest, MenuCommandsSetTheMenuLayersAndClearTheTables) {
    Layer(LayerCursor).flags = 1;
    // The number goes to both the menu layer and the animation buffer layer, and the pointer is
    // hidden except in ModeMovieMenu.
    Run("%SetMenu(17);");
    EXPECT_EQ(Layer(LayerMenu).param, 17);
    EXPECT_EQ(Layer(LayerAnimationBuffer).param, 17);
    EXPECT_EQ(Layer(LayerCursor).flags, 0);
    g->GameMode = ModeMovieMenu;
    Layer(LayerCursor).flags = 1;
    Run("%SetMenu(18);");
    EXPECT_EQ(Layer(LayerCursor).flags, 1);  // the movie menu keeps its pointer

    g->ui.MenuItem[47].state = 1;
    g->ui.ValueItem[0].value = 3;
    // Unlike SetMenu, ResetMenu hides the pointer even though GameMode was set to ModeMovieMenu
    // above.
    Run("%ResetMenu();");
    EXPECT_EQ(g->ui.MenuItem[47].state, 0);
    EXPECT_EQ(g->ui.ValueItem[0].value, 0);
    EXPECT_EQ(Layer(LayerCursor).flags, 0);
}

TEST_F(SystemTest, OpenFileOpensOnlyFilesOfTheGame) {
    { std::ofstream(dir / "Manual.TXT") << "hello"; }
    std::filesystem::create_directories(dir / "docs");
    // The name matches without regard to case, and the shell gets the absolute path in the
    // spelling on disk.
    Run("%OpenFile(\"manual.txt\");");
    ASSERT_EQ(plat->shell.opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(plat->shell.opened[0]), std::filesystem::absolute(dir / "Manual.TXT"));
    EXPECT_EQ(S().ScriptRun, 1);
    // None of these opens anything: a file that does not exist, paths leading out of the game's
    // folder, a folder, and an empty name.
    for (const char* name : {"missing.txt", "..\\\\etc\\\\passwd", "/etc/passwd", "docs", ""}) {
        SCOPED_TRACE(name);
        S().ScriptRun = 0;
        Run(std::string("%OpenFile(\"") + name + "\");");
        EXPECT_EQ(S().ScriptRun, 1);
    }
    EXPECT_EQ(plat->shell.opened.size(), 1u);
}

TEST_F(SystemTest, SetUrlOpensOnlyWebAddresses) {
    // The scheme is compared without regard to case, but the address is passed on as written.
    Run("%SetURL(\"https://example.org/a?b=1\");%SetURL(\"HTTP://example.org\");");
    ASSERT_EQ(plat->shell.opened.size(), 2u);
    EXPECT_EQ(plat->shell.opened[0], "https://example.org/a?b=1");
    EXPECT_EQ(plat->shell.opened[1], "HTTP://example.org");
    for (const char* url : {"file:///etc/passwd", "--help", "javascript:alert(1)", "http://", "ftp://x", "x",
                            "http://a\tb"}) {
        SCOPED_TRACE(url);
        S().ScriptRun = 0;
        Run(std::string("%SetURL(\"") + url + "\");");
        EXPECT_EQ(S().ScriptRun, 1);
    }
    EXPECT_EQ(plat->shell.opened.size(), 2u);
    EXPECT_EQ(g->shell.ShellOpenPending, 0);
}

TEST_F(SystemTest, SetUrlInFullScreenGivesTheDesktopBack) {
    g->settings.FullScreen = 1;
    plat->window.fullScreen = true;
    g->shell.MenuBarShown = 1;
    // The window leaves full screen while the setting stays at 1. ShellOpenPending is set here,
    // whereas the windowed test above leaves it at 0.
    Run("%SetURL(\"http://example.org\");");
    EXPECT_FALSE(plat->window.fullScreen);
    EXPECT_EQ(g->shell.MenuBarShown, 0);
    EXPECT_EQ(g->shell.ShellOpenPending, 1);
    EXPECT_EQ(g->settings.FullScreen, 1);  // the next focus brings it back
    EXPECT_EQ(plat->shell.opened.size(), 1u);
}

TEST_F(SystemTest, GameEndAsksAndQuitsOnlyOnYes) {
    g->RenderEnabled = 1;
    // No answer is queued here, which the headless box takes as No; QueueAnswer below supplies the
    // Yes.
    Run("%Game_END();%SetFlag(1);");
    ASSERT_EQ(plat->boxes.shown.size(), 1u);
    EXPECT_EQ(plat->boxes.shown[0].text, "ゲームを終了しますか？");
    EXPECT_EQ(plat->boxes.shown[0].caption, "確認");
    EXPECT_EQ(plat->boxes.shown[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(g->QuitRequested.load(), 0);
    EXPECT_EQ(S().Flags[1], 1);  // answered No: the game goes on
    EXPECT_EQ(g->RenderEnabled.load(), 1);

    plat->boxes.QueueAnswer(AnswerYes);
    Run("%Game_END();");
    EXPECT_EQ(g->QuitRequested.load(), 1);
}

TEST_F(SystemTest, MenubarRelabelsReturnToTitle) {
    EXPECT_TRUE(ReturnLabelIsDefault(*g));
    // "回想へ(&R)" in Shift-JIS.
    Run("%SetMenubar(120,\"\x89\xf1\x91\x7a\x82\xd6(&R)\");");
    EXPECT_EQ(FindMenuItem(g->ui.MenuBar, kCmdReturnToTitle)->label, "回想へ(&R)");
    // The command's first argument goes to JumpIndex; EraseMenubar sets it to 1, not 0, along with
    // the default label.
    EXPECT_EQ(g->ui.JumpIndex, 120);
    EXPECT_FALSE(ReturnLabelIsDefault(*g));
    Run("%EraseMenubar();");
    EXPECT_TRUE(ReturnLabelIsDefault(*g));
    EXPECT_EQ(g->ui.JumpIndex, 1);

    // Bytes that are not Shift-JIS still give a label.
    Run("%SetMenubar(5,\"a\x81\");");
    // 0x81 is the first half of a two-byte character whose second half is missing, so it turns
    // into one question mark.
    EXPECT_EQ(FindMenuItem(g->ui.MenuBar, kCmdReturnToTitle)->label, "a?");
    // The default text set through the script counts as the default.
    Run("%SetMenubar(5,\"\x83\x5e\x83\x43\x83\x67\x83\x8b\x82\xd6\x96\xdf\x82\xe9(&T)\");");
    // The check goes by the label's text, not by whether a script has set it.
    EXPECT_TRUE(ReturnLabelIsDefault(*g));
}

class MenuStateTest : public SystemTest {};

TEST_F(MenuStateTest, MasksGrayEnableAndMark) {
    // Bit 0x8 enables Return and 0x4 grays it; no row sets both. So 0x58 holds 0x8 and enables,
    // 0x3F57 holds 0x4 and grays, while 0x800 and 0x1 hold neither and leave the item as it was.
    struct Case {
        int mask;
        bool enabledBefore;
        bool enabledAfter;
    } cases[] = {
        {0x54, true, false},  {0xA8, false, true},  {0x58, false, true}, {0x808, false, true},
        {0x3F57, true, false}, {0x800, true, true}, {0x800, false, false}, {0x1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        UpdateMenuState(*g, c.enabledBefore ? 0x8 : 0x4);
        g->ui.AutoMode = 1;
        g->ui.SkipMode = 0;
        UpdateMenuState(*g, c.mask);
        EXPECT_EQ(ReturnEnabled(), c.enabledAfter);
        // Bit 0x800 is what copies AutoMode and SkipMode into the check marks.
        const bool marks = c.mask & 0x800;
        EXPECT_EQ(Checked(kCmdAutoMode), marks);
        EXPECT_FALSE(Checked(kCmdAutoSkip));
        // Masks without 0x800 leave the marks as they are, so they are taken off here before the
        // next round.
        g->ui.AutoMode = 0;
        UpdateMenuState(*g, 0x800);
    }
    g->ui.SkipMode = 1;
    UpdateMenuState(*g, 0x800);
    EXPECT_FALSE(Checked(kCmdAutoMode));
    EXPECT_TRUE(Checked(kCmdAutoSkip));
}

TEST_F(MenuStateTest, ModeDecidesWhetherReturnToTitleIsOffered) {
    struct Case {
        int mode;
        int clicks;
        int enabled;  // 1, 0, or -1 when the mode leaves it as it was
    } cases[] = {
        {ModeMessage, 1, 1},      {ModeMessage, 0, 1},     {ModeImageButton, 2, 1}, {ModeMenu, 0, 1},
        {ModeChoice2, 0, 1},      {ModeChoice3, 0, 1},     {ModeTitleMenu, 0, 0},   {ModeMessageB, 0, 1},
        {ModeWindowHidden, 0, 1}, {ModeBacklog, 0, 1},     {ModeImageButtonB, 0, 1}, {ModeChoice2B, 0, 1},
        {ModeChoice3B, 0, 1},     {ModeScript, 0, 0},      {ModeTransition, 0, -1}, {ModeVideo, 0, -1},
    };
    for (const Case& c : cases) {
        // Both starting states are tried, because with one alone a mode that leaves the item as it
        // was could not be told from one that sets it. ModeTransition must keep true as true and
        // false as false; ModeTitleMenu must give false twice.
        for (bool before : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " before " << before);
            UpdateMenuState(*g, before ? 0x8 : 0x4);
            g->GameMode = c.mode;
            g->ui.ClickCounter = c.clicks;
            MenuStateForMode(*g, 0);
            EXPECT_EQ(ReturnEnabled(), c.enabled == -1 ? before : c.enabled == 1);
        }
    }
    // A full refresh grays first, so a mode without a rule of its own ends up grayed.
    UpdateMenuState(*g, 0x8);
    g->GameMode = ModeVideo;
    MenuStateForMode(*g, 1);
    EXPECT_FALSE(ReturnEnabled());
}

TEST_F(MenuStateTest, ModelListsMenu105ForAWidget) {
    const MenuBarModel& m = g->ui.MenuBar;
    // The system menu with its seven rows, two of them separators, then five commands that stand
    // in the bar without a list of their own.
    ASSERT_EQ(m.entries.size(), 6u);
    const MenuBarItem& system = m.entries[0];
    EXPECT_EQ(system.label, "システム(&D)");
    ASSERT_EQ(system.items.size(), 7u);
    EXPECT_TRUE(system.items[3].separator);
    EXPECT_TRUE(system.items[5].separator);
    EXPECT_EQ(system.items[4].id, kCmdReturnToTitle);
    EXPECT_EQ(system.items[4].label, "タイトルへ戻る(&T)");
    const int topIds[] = {kCmdLoad, kCmdSave, kCmdSettings, kCmdSoundSettings, kCmdHelp};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m.entries[i + 1].id, topIds[i]);
        EXPECT_TRUE(m.entries[i + 1].enabled);
        EXPECT_TRUE(m.entries[i + 1].items.empty());
    }
    for (const MenuBarItem& item : system.items) {
        EXPECT_TRUE(item.enabled);
        EXPECT_FALSE(item.checked);
    }
    EXPECT_EQ(FindMenuItem(m, 0), nullptr);
    EXPECT_EQ(FindMenuItem(m, kCmdHistoryBack), nullptr);  // a command without an item
    // Copied, since m refers to the live model and would show the new number too. Graying an
    // enabled item must change the revision, so that a reader of the model can notice.
    const uint32_t revision = m.revision;
    UpdateMenuState(*g, 0x4);
    EXPECT_NE(m.revision, revision);
}

}  // namespace
