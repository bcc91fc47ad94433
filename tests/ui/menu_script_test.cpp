/*
 * Feeds short menu scripts to the builder and checks what they leave behind: item and value
 * records, animation frames, background pixels, label rows and the fault text that Build returns.
 * Most tests walk a table of cases, calling Fresh before each so that one case's records cannot
 * satisfy the next. %SetRbutton serves as a probe throughout: it fills item 31, so that record
 * shows whether reading reached the command. Conditions and values are read while the menu is
 * built, so flags, counters and saves have to be set up before Build.
 */
#include <cstring>
#include <functional>

#include "save/save.h"
#include "tests/ui/menu_fixture.h"
#include "text/message.h"
#include "text/sjis.h"
#include "ui/input.h"

namespace {

using MenuScript = MenuTest;

// The item starts at (10, 20) and is 100 by 30, so hits run to x = 10 + 100 = 110 and y = 20 + 30
// = 50 inclusive. The misses lie one pixel outside: 111, 51 and 9.
TEST_F(MenuScript, SetMenuMakesAJumpItemWhoseRectangleIncludesBothEdges) {
    EXPECT_EQ(Build("%SetMenu(10, 20, 100, 30, 0, 0, 5, 3);$"), "");
    const MenuItemRecord& m = g->ui.MenuItem[3];
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.y, 20);
    EXPECT_EQ(m.width, 100);
    EXPECT_EQ(m.height, 30);
    EXPECT_EQ(m.target, 5);
    EXPECT_EQ(m.state, 1);
    struct Case { int x, y; bool jumps; };
    for (const Case c : {Case{10, 20, true}, Case{110, 50, true}, Case{111, 50, false}, Case{110, 51, false},
                         Case{9, 20, false}}) {
        // A hit leaves ModeMenuChosen and a new script position. Both are put back before each
        // click, or a miss that follows a hit would still look like a jump.
        g->GameMode = ModeMenu;
        g->script.ScriptPosition = 0;
        ClickAt(*g, c.x, c.y);
        EXPECT_EQ(g->GameMode == ModeMenuChosen, c.jumps) << c.x << "," << c.y;
        EXPECT_EQ(BlockAtPosition() == 5, c.jumps) << c.x << "," << c.y;
        if (c.jumps) {
            // Checked on hits only: the loop does not reset CurrentBlock, so after the first hit a
            // 5 here would prove nothing about a miss.
            EXPECT_EQ(g->script.CurrentBlock, 5);
        }
    }
}

TEST_F(MenuScript, ArgumentsAndNames) {
    struct Case {
        const char* script;
        // Receives the game as a parameter and captures nothing, so the table can be built before
        // Fresh and Build have run for the case.
        std::function<void(Game&)> check;
        const char* fault;  // part of the stderr line, "" for none
    };
    const Case cases[] = {
        {"%SetFrame( 1, 2 ) ;$", [](Game& g) {
             // SetFrame's eighth argument is the frame number; with only two arguments given, the
             // record lands in frame 0. The blanks around the arguments and before ";" do no harm.
             EXPECT_EQ(g.render.animation.AnimationSlot[0].frames[0].u3, 1);
             EXPECT_EQ(g.render.animation.AnimationSlot[0].frames[0].u4, 2);
         }, ""},
        // A minus sign is no part of a number.
        {"%SetMenu(-5,0,1,1,0,0,2,4);$", [](Game& g) { EXPECT_EQ(g.ui.MenuItem[4].x, 5); }, ""},
        // Text between commands, even on the same line, is ignored; a "$" first ends the script.
        {"note $ %SetMenu(1,1,1,1,0,0,2,4);$", [](Game& g) { EXPECT_EQ(g.ui.MenuItem[4].state, 0); }, ""},
        {"comment\r\n%SetRbutton(7);\r\nmore\r\n$", [](Game& g) { EXPECT_EQ(g.ui.MenuItem[31].target, 7); }, ""},
        // Eleven arguments: the eleventh is dropped, the first ten stand.
        {"%SetMenu_Cnt(1,2,3,4,5,6,7,8,9,10,11);$", [](Game& g) {
             // The eighth argument picks item 8, the ninth goes to varIndex and the tenth to
             // param, so these two checks cover the last arguments that are kept.
             EXPECT_EQ(g.ui.MenuItem[8].varIndex, 9);
             EXPECT_EQ(g.ui.MenuItem[8].param, 10);
         }, "more than ten arguments"},
        {"%SetMenu(99999999999,0,1,1,0,0,2,4);$", [](Game& g) { EXPECT_EQ(g.ui.MenuItem[4].x, 2147483647); },
         "above 2147483647"},
        {"%SetMenu(1,1,1,1,0,0,2,48);%SetMenu(1,1,1,1,0,0,2,47);$", [](Game& g) {
             // A refused command does not stop the script: item 48 is reported, then the next
             // command fills 47, the last valid item.
             EXPECT_EQ(g.ui.MenuItem[47].state, 1);
         }, "item 48 outside 0..47"},
        {"%SetFile(3,100,32);%SetFile(3,100,31);$", [](Game& g) {
             EXPECT_EQ(g.render.animation.AnimationSlot[0].frames[31].picture, 3);
         }, "frame 32 outside 0..31"},
        // A keyword cut short at the end of the entry: what came before stays.
        {"%SetRbutton(4);%SetMenu(1,2", [](Game& g) {
             EXPECT_EQ(g.ui.MenuItem[31].target, 4);
             // With its missing arguments read as 0, the truncated SetMenu would fill item 0.
             // State 0 shows that it is not run at all.
             EXPECT_EQ(g.ui.MenuItem[0].state, 0);
         }, "cut short"},
        {"%SetRbutton(4);%SetMen", [](Game& g) { EXPECT_EQ(g.ui.MenuItem[31].target, 4); }, "cut short"},
        {"%SetRbutton(4);", [](Game& g) { EXPECT_EQ(g.ui.MenuItem[31].target, 4); }, "without \"$\""},
        // Outside a block a name runs to "(": the command after a bare "else;" is lost with it.
        {"%else;%SetRbutton(4);$", [](Game& g) { EXPECT_EQ(g.ui.MenuItem[31].state, 0); },
         "command \"else\" has no \"(\" before the next command"},
        {"%endif();%SetRbutton(4);$", [](Game& g) { EXPECT_EQ(g.ui.MenuItem[31].target, 4); },
         "outside a conditional block"},
        {"%Unknown(1,2);%SetRbutton(4);$", [](Game& g) { EXPECT_EQ(g.ui.MenuItem[31].target, 4); }, ""},
    };
    for (const Case& c : cases) {
        Fresh();
        const std::string err = Build(c.script);
        // Runs for faulty scripts too, since a fault must still leave the commands around it in
        // effect.
        c.check(*g);
        if (*c.fault) {
            EXPECT_NE(err.find(c.fault), std::string::npos) << c.script << " -> " << err;
            // rfind with start position 0 can only match at the very beginning, so this is a
            // "starts with" test.
            EXPECT_EQ(err.rfind("advplayer: menu script 0: ", 0), 0u) << err;
            // One fault gives exactly one line: a command cut short, for instance, must not also
            // be reported as a script without "$".
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "") << c.script;
        }
    }
    Fresh();
    // Kept out of the table because its const char* entries cannot own a string put together at
    // run time. The 300 letters exceed the 255 limit, yet the command after the long name must
    // still be read.
    const std::string longName = "%" + std::string(300, 'A') + "(1);%SetRbutton(4);$";
    EXPECT_NE(Build(longName).find("longer than 255"), std::string::npos);
    EXPECT_EQ(g->ui.MenuItem[31].target, 4);
}

// The arguments are mostly running numbers, so a value found in a field tells which argument it
// came from, and swapped fields show up.
TEST_F(MenuScript, KeywordsFillTheirFields) {
    // One source for each kind of SetValue. Its seventh argument is the kind (0 OmakeFlags, 1
    // Flags, 2 Counters, 3 LongCounters), the eighth the index and the ninth the value item. Kind
    // 4 has no source and must give 0.
    g->script.OmakeFlags[7] = 1;
    g->script.Flags[8] = 1;
    g->script.Counters[9] = 42;
    g->script.LongCounters[2] = 123456;
    // Build's second argument, 2 here, selects the animation slot that SetFrame and SetFile fill
    // outside blocks.
    EXPECT_EQ(Build("%SetMenu_Flg(1,2,3,4,5,6,7,0,11);"
                    "%SetPageButton(1,2,3,4,5,6,7,1);"
                    "%SetExtraMenu(1,2,3,4,5,6,7,2,300);"
                    "%SetMovieModeMenu(1,2,3,4,5,6,3,9);"
                    "%SetSymtemMenu(1,2,3,4,5,6,4);"
                    "%SetMovieModeAutoMatic(1,1,2,3,4,5,6,7,8,5);"
                    "%SetMovieModeAutoMatic(0,1,2,3,4,5,6,7,8,6);"
                    "%SetValue(1,2,3,4,5,6,0,7,0);%SetValue(1,2,3,4,5,6,1,8,1);"
                    "%SetValue(1,2,3,4,5,6,2,9,2);%SetValue(1,2,3,4,5,6,3,2,3);%SetValue(1,2,3,4,5,6,4,2,4);"
                    "%SetObject(10,20,30,40,50,60,5);"
                    "%SetFrame(1,2,3,4,5,6,700,2);%SetFile(9,800,3);%Anime_SetFrame(1);$",
                    2),
              "");
    const auto item = [&](int i) { return g->ui.MenuItem[i]; };
    EXPECT_EQ(item(0).varIndex, 11);
    EXPECT_EQ(item(0).hlX, 5);
    // SetPageButton's fifth and sixth arguments go to srcX and srcY, whereas SetMenu_Flg's fifth
    // goes to hlX.
    EXPECT_EQ(item(1).srcX, 5);
    EXPECT_EQ(item(1).srcY, 6);
    EXPECT_EQ(item(1).state, 2);
    EXPECT_EQ(item(2).param, 300);
    EXPECT_EQ(item(2).state, 2);
    // The movie-menu keywords take height and width after the highlight source.
    EXPECT_EQ(item(3).width, 5);
    // From (1,2,3,4,5,6,3,9): the third argument is hlX, the fifth the width, the sixth the
    // height, the seventh the item and the eighth the target.
    EXPECT_EQ(item(3).height, 6);
    EXPECT_EQ(item(3).hlX, 3);
    EXPECT_EQ(item(3).target, 9);
    EXPECT_EQ(item(3).state, 1);
    EXPECT_EQ(item(4).state, 256);
    // SetMovieModeAutoMatic takes its item from the tenth argument. Its first chooses the state: 1
    // gives state 4, 0 gives state 2.
    EXPECT_EQ(item(5).state, 4);
    EXPECT_EQ(item(6).state, 2);
    EXPECT_EQ(item(6).srcY, 8);
    const int values[] = {1, 1, 42, 123456, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g->ui.ValueItem[i].value, values[i]) << i;
        EXPECT_EQ(g->ui.ValueItem[i].initialValue, values[i]) << i;
        EXPECT_EQ(g->ui.ValueItem[i].state, 2);
    }
    // State 1 marks a value item made by SetObject, state 2 one made by SetValue.
    // ConditionalBlocks relies on the 1.
    EXPECT_EQ(g->ui.ValueItem[5].state, 1);
    EXPECT_EQ(g->ui.ValueItem[5].srcY, 60);
    EXPECT_EQ(g->render.Layers[LayerMenu].flags, 1);
    const AnimationFrame& f = g->render.animation.AnimationSlot[2].frames[2];
    // SetFrame's first four arguments fill u3 to u6 and the next two u1 and u2, so 1,2,3,4,5,6
    // reads back as 5,6,1,2,3,4.
    EXPECT_EQ((std::vector<int>{f.u1, f.u2, f.u3, f.u4, f.u5, f.u6, f.duration}),
              (std::vector<int>{5, 6, 1, 2, 3, 4, 700}));
    EXPECT_EQ(g->render.animation.AnimationSlot[2].frames[3].picture, 9);
    EXPECT_EQ(g->render.animation.AnimationSlot[2].frames[3].duration, 800);
    EXPECT_EQ(g->render.animation.AnimationSlot[0].frames[2].duration, 0);

    // SetSkip passes over commands of the scenario, not of the menu script.
    const std::string scenario = "%A();%B();%C();";
    g->script.ScenarioBuffer.assign(scenario.begin(), scenario.end());
    g->script.ScriptPosition = 0;
    EXPECT_EQ(Build("%SetSkip(2);%SetRbutton(6);$"), "");
    // Skipping two commands from position 0 stops just after the second "%": "%A();" takes offsets
    // 0 to 4, the next "%" is at 5, and B is at 6.
    EXPECT_EQ(g->script.ScriptPosition, scenario.find("B"));
    EXPECT_EQ(g->ui.MenuItem[31].target, 6);
}

TEST_F(MenuScript, ConditionalBlocks) {
    // Item 1 stands for the true branch, value item 1 for the false one.
    const std::string thenElse = "%SetMenu(1,1,1,1,0,0,2,1);%else;%SetObject(1,1,1,1,0,0,1);%endif;";
    // The expectations item and picture are independent: in "no else, true" both hold, because the
    // SetObject there stands after the endif.
    struct Case {
        const char* name;
        std::string script;
        int flag7, counter3, omake9;
        bool item, picture;
        const char* fault;
    };
    // IfFlag mode 0 wants the flag set and mode 1 wants it clear. IfCounter compares with its
    // second argument: op 0 below, op 1 equal, op 2 above, so 5 against 5 fails op 2. An unknown
    // mode or op takes the else branch, and so does an index past the table, even in mode 1, where
    // a clear flag would pass.
    const Case cases[] = {
        {"flag set, mode 0", "%IfFlag(7,0);" + thenElse + "$", 1, 0, 0, true, false, ""},
        {"flag clear, mode 0", "%IfFlag(7,0);" + thenElse + "$", 0, 0, 0, false, true, ""},
        {"flag set, mode 1", "%IfFlag(7,1);" + thenElse + "$", 1, 0, 0, false, true, ""},
        {"flag clear, mode 1", "%IfFlag(7,1);" + thenElse + "$", 0, 0, 0, true, false, ""},
        {"flag mode 2", "%IfFlag(7,2);" + thenElse + "$", 1, 0, 0, false, true, ""},
        {"counter below", "%IfCounter(3,5,0);" + thenElse + "$", 0, 4, 0, true, false, ""},
        {"counter equal", "%IfCounter(3,5,1);" + thenElse + "$", 0, 5, 0, true, false, ""},
        {"counter above", "%IfCounter(3,5,2);" + thenElse + "$", 0, 5, 0, false, true, ""},
        {"counter op 3", "%IfCounter(3,5,3);" + thenElse + "$", 0, 4, 0, false, true, ""},
        {"extras flag", "%IfOmake(9,0);" + thenElse + "$", 0, 0, 1, true, false, ""},
        // Blocks nest in either branch; the inner block's else and endif do not end the outer one.
        {"nested, true in true", "%IfFlag(7,0);%IfOmake(9,0);" + thenElse + "%else;%SetRbutton(1);%endif;$",
         1, 0, 1, true, false, ""},
        {"nested, skipped in false", "%IfFlag(7,0);%IfOmake(9,0);%SetRbutton(1);%else;%SetRbutton(1);%endif;" + thenElse +
                                         "$", 0, 0, 1, false, true, ""},
        {"nested, false in false", "%IfFlag(7,0);%else;%IfOmake(9,0);%SetRbutton(1);%else;%SetObject(1,1,1,1,0,0,1);%endif;%endif;$",
         0, 0, 0, false, true, ""},
        // Reading goes on after the block.
        {"after the block", "%IfFlag(7,0);%else;%endif;%SetMenu(1,1,1,1,0,0,2,1);$", 0, 0, 0, true, false, ""},
        {"an empty else branch", "%IfFlag(7,0);%SetMenu(1,1,1,1,0,0,2,1);%else;%endif;$", 1, 0, 0, true, false, ""},
        {"no else, true", "%IfFlag(7,0);%SetMenu(1,1,1,1,0,0,2,1);%endif;%SetObject(1,1,1,1,0,0,1);$", 1, 0, 0,
         true, true, "without \"else\""},
        {"no else, false", "%IfFlag(7,0);%SetMenu(1,1,1,1,0,0,2,1);%endif;%SetObject(1,1,1,1,0,0,1);$", 0, 0, 0,
         false, true, "without \"else\""},
        {"no endif", "%IfFlag(7,0);%SetMenu(1,1,1,1,0,0,2,1);%else;$", 1, 0, 0, true, false, "not closed"},
        {"no endif, false", "%IfFlag(7,0);%else;%SetObject(1,1,1,1,0,0,1);$", 0, 0, 0, false, true, "not closed"},
        {"index past the table", "%IfFlag(100,1);" + thenElse + "$", 0, 0, 0, false, true, "flag 100 outside 0..99"},
    };
    for (const Case& c : cases) {
        Fresh();
        // Set after Fresh and before Build, since the conditions are decided during the build.
        g->script.Flags[7] = uint8_t(c.flag7);
        g->script.Counters[3] = uint8_t(c.counter3);
        g->script.OmakeFlags[9] = uint8_t(c.omake9);
        const std::string err = Build(c.script);
        EXPECT_EQ(g->ui.MenuItem[1].state == 1, c.item) << c.name;
        EXPECT_EQ(g->ui.ValueItem[1].state == 1, c.picture) << c.name;
        // SetRbutton appears in these scripts only in branches that must not run, so item 31
        // filled means that an inner else or endif ended the wrong block.
        EXPECT_EQ(g->ui.MenuItem[31].state, 0) << c.name;
        if (*c.fault) {
            EXPECT_NE(err.find(c.fault), std::string::npos) << c.name << ": " << err;
        } else {
            EXPECT_EQ(err, "") << c.name;
        }
    }
    Fresh();
    std::string deep;
    // Flag 0 is clear and mode 1 accepts that, so each of the 40 blocks is entered rather than
    // skipped, and the nesting really grows.
    for (int i = 0; i < 40; ++i) deep += "%IfFlag(0,1);";
    EXPECT_NE(Build(deep + "$").find("nested deeper"), std::string::npos);
}

TEST_F(MenuScript, InsideABlockFramesGoToSlotZeroAndLongCountersReadAsZero) {
    g->script.LongCounters[1] = 77;
    // The same commands stand inside and outside the block, so the results can be compared:
    // SetFile writes frame 1 both times, and SetValue reads long counter 1 into value item 0
    // inside and item 1 outside.
    EXPECT_EQ(Build("%SetFile(5,100,1);%IfFlag(0,1);%SetFile(6,200,1);%SetValue(1,1,1,1,0,0,3,1,0);"
                    "%SetMovieModeMenu(1,2,3,4,5,6,7,8);%else;%endif;%SetValue(1,1,1,1,0,0,3,1,1);$",
                    3),
              "");
    EXPECT_EQ(g->render.animation.AnimationSlot[3].frames[1].picture, 5);
    EXPECT_EQ(g->render.animation.AnimationSlot[0].frames[1].picture, 6);
    EXPECT_EQ(g->ui.ValueItem[0].value, 0);
    EXPECT_EQ(g->ui.ValueItem[1].value, 77);
    // The movie-menu keywords work inside blocks too.
    EXPECT_EQ(g->ui.MenuItem[7].target, 8);
}

// Rows 24 k .. 24 k + 23 of the label plane in MaskBuffer hold a glyph somewhere.
bool LabelRowsInked(Game& g, int k) {
    const auto& m = g.render.MaskBuffer;
    // A label line is 24 * 720 * 3 = 51840 bytes, so k = 2 starts at byte 103680. The size test in
    // the loop makes rows past the buffer count as empty.
    const size_t from = size_t(24 * k) * 720 * 3, to = from + 24 * 720 * 3;
    for (size_t i = from; i < to && i < m.size(); ++i)
        if (m[i] != 0) return true;
    return false;
}

TEST_F(MenuScript, LoadItemsShowTheSlotTitleOrDashes) {
    ASSERT_TRUE(CreateGlyphFont(*g));
    // Slot 3 holds a save, the others none.
    Save_ChooseDirectory(*g);
    // The layout reads two-byte CP932 codes, so the title is converted before it is stored and
    // saved.
    const std::string title = Utf8ToCp932("第二話　浜辺");
    std::strcpy(g->script.SceneTitle, title.c_str());
    ASSERT_TRUE(Save_Write(*g, 3));
    // A filler value that shows how far the build writes: entries 0 to 127 become 255, and entry
    // 128, at byte 384, must keep its 7.
    std::memset(g->render.TextColour.data(), 7, g->render.TextColour.size());
    // Outside a block the third argument is both slot and item. Inside one, a fourth argument
    // names the item, so (300,40,2,5) shows slot 2 in item 5.
    EXPECT_EQ(Build("%SetLoadMenu(20,40,0);%SetLoadMenu(20,64,1);%SetLoadMenu(20,88,3);"
                    "%IfFlag(0,1);%SetLoadMenu(300,40,2,5);%SetLoadMenu(300,64,3,6);%else;%endif;$"),
              "");
    for (int i : {0, 1, 3, 5, 6}) {
        const MenuItemRecord& m = g->ui.MenuItem[i];
        // param tells whether the slot holds a save. Items 3 and 6 both show slot 3, the only one
        // written.
        EXPECT_EQ(m.param, i == 3 || i == 6 ? 1 : 0) << i;
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(m.width, 240);
        EXPECT_EQ(m.height, 20);
        EXPECT_EQ(m.hlX, 400);
        EXPECT_TRUE(LabelRowsInked(*g, i)) << i;
    }
    // An empty slot's label is the twelve full-width dashes, a saved one's its scene title; inside
    // a block the label goes to the item's line.
    const auto labelIs = [&](int row, const std::string& text) {
        // Lays the expected text out in a plane of its own and compares the first 24 rows. That is
        // enough because these labels are shorter than the 26 cells of a line.
        std::vector<uint8_t> plane(kTextPlaneBytes);
        LayoutText(*g, text.c_str(), plane.data());
        const uint8_t* label = g->render.MaskBuffer.data() + size_t(24 * row) * 720 * 3;
        return std::equal(plane.begin(), plane.begin() + 24 * 720 * 3, label);
    };
    EXPECT_TRUE(labelIs(1, Utf8ToCp932("－－－－－－－－－－－－")));
    EXPECT_TRUE(labelIs(3, title));
    EXPECT_TRUE(labelIs(6, title));
    EXPECT_EQ(g->ui.MenuItem[1].y, 64);
    EXPECT_EQ(g->ui.MenuItem[1].target, 1);
    // Inside a block the item carries the slot it shows.
    EXPECT_EQ(g->ui.MenuItem[5].target, 2);
    EXPECT_EQ(g->ui.MenuItem[6].target, 3);
    EXPECT_EQ(g->ui.MenuItem[5].x, 300);
    EXPECT_FALSE(LabelRowsInked(*g, 2));
    EXPECT_EQ(g->render.TextColour[0], 255);
    EXPECT_EQ(g->render.TextColour[127 * 3 + 2], 255);
    EXPECT_EQ(g->render.TextColour[128 * 3], 7);

    // A click on a slot without a save asks nothing and changes nothing.
    g->GameMode = ModeLoadMenu;
    // The point lies in item 0, which covers x 20 to 260 and y 40 to 60 and has param 0.
    ClickAt(*g, 30, 45);
    EXPECT_TRUE(plat->boxes.shown.empty());
    EXPECT_EQ(g->GameMode, ModeLoadMenu);
    EXPECT_EQ(g->render.Layers[LayerScreenFade].flags, 0);

    // A slot whose label would run past the buffer is refused.
    Fresh();
    // Item 20's label would begin at row 24 * 20 = 480.
    EXPECT_NE(Build("%SetLoadMenu(20,40,20);$").find("no room for its label"), std::string::npos);
}

TEST_F(MenuScript, LinesSolidAndDotted) {
    auto pixel = [&](int x, int y) {
        // The colour is stored in reverse of the argument order: 10,20,30 in the script becomes
        // the bytes 30, 20, 10.
        const uint8_t* p = g->render.BackgroundBuffer.data() + PixelOffset(x, y);
        return p[0] == 30 && p[1] == 20 && p[2] == 10;
    };
    struct Case { const char* script; std::vector<std::pair<int, int>> set; int checkedTo; bool alongX; };
    // LineSpriteEx sets every fifth pixel from the start. A horizontal line also sets its end
    // point, so 0 to 7 gives 0, 5 and 7; a vertical one does not, so 0 to 7 gives 0 and 5, while 0
    // to 10 reaches 10 as a multiple of five. LineSprite fills each pixel, both ends included.
    const Case cases[] = {
        {"%LineSpriteEx(0,0,10,0,10,20,30);$", {{0, 0}, {5, 0}, {10, 0}}, 12, true},
        {"%LineSpriteEx(0,0,7,0,10,20,30);$", {{0, 0}, {5, 0}, {7, 0}}, 12, true},
        {"%LineSpriteEx(0,0,0,7,10,20,30);$", {{0, 0}, {0, 5}}, 12, false},
        {"%LineSpriteEx(0,0,0,10,10,20,30);$", {{0, 0}, {0, 5}, {0, 10}}, 12, false},
        {"%LineSprite(2,0,2,4,10,20,30);$", {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}, 8, false},
    };
    for (const Case& c : cases) {
        Fresh();
        EXPECT_EQ(Build(c.script), "");
        // checkedTo lies beyond the end of the line, so a line drawn too long fails as well as one
        // with gaps.
        for (int i = 0; i <= c.checkedTo; ++i) {
            const int x = c.alongX ? i : (c.set[0].first), y = c.alongX ? 0 : i;
            const bool want = std::find(c.set.begin(), c.set.end(), std::make_pair(x, y)) != c.set.end();
            EXPECT_EQ(pixel(x, y), want) << c.script << " at " << x << "," << y;
        }
    }
    // A diagonal steps one pixel along each axis; the picture's bottom row is the buffer's first.
    Fresh();
    Build("%LineSprite(630,470,639,479,10,20,30);$");
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(pixel(630 + i, 470 + i)) << i;
    // The buffer's first byte is the left end of the bottom row. The line ends at the right end of
    // that row, so the byte stays 0.
    EXPECT_EQ(g->render.BackgroundBuffer[0], 0);
    EXPECT_TRUE(pixel(639, 479));
    // Lines may run off the picture a little; far off is refused rather than walked.
    Fresh();
    EXPECT_EQ(Build("%LineSprite(600,10,700,10,10,20,30);$"), "");
    EXPECT_TRUE(pixel(639, 10));
    EXPECT_NE(Build("%LineSprite(0,0,2000000000,5,10,20,30);$").find("far outside"), std::string::npos);
}

TEST_F(MenuScript, ArchiveFaults) {
    // No data06.odn: the game says so and ends.
    EXPECT_FALSE(BuildMenu(*g, 0, 0));
    // ASSERT rather than EXPECT, because the next lines index the first box. Only the missing
    // archive is fatal here: BuildMenu returns false and asks to quit, while a bad entry number or
    // a damaged file is reported on stderr and returns true.
    ASSERT_EQ(plat->boxes.shown.size(), 1u);
    EXPECT_EQ(plat->boxes.shown[0].text, "エラーコード[0x17854606]");
    EXPECT_EQ(plat->boxes.shown[0].caption, "ファイルが存在しません。");
    EXPECT_EQ(g->QuitRequested.load(), 1);

    Fresh();
    Menus({"%SetRbutton(3);$"});
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(BuildMenu(*g, 5, 0));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "advplayer: menu script 5: no such entry (data06.odn has 1)\n");
    EXPECT_EQ(g->ui.MenuItem[31].state, 0);
    EXPECT_EQ(g->QuitRequested.load(), 0);

    // Each entry ends where the next begins: a script without "$" does not run into the next.
    Menus({"%SetRbutton(3);", "%SetMenu(1,1,1,1,0,0,2,0);$"});
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(BuildMenu(*g, 0, 0));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("without \"$\""), std::string::npos);
    // The script without "$" still takes effect, and item 0 staying empty shows that the second
    // entry was not read.
    EXPECT_EQ(g->ui.MenuItem[31].target, 3);
    EXPECT_EQ(g->ui.MenuItem[0].state, 0);

    WriteFile("data06.odn", {'x', 'y'});
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(BuildMenu(*g, 0, 0));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("menu script 0: data06.odn:"), std::string::npos);
}

}  // namespace
