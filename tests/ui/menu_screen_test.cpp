/*
 * Places menu items by hand in a headless game and drives the pointer handlers directly, without a
 * frame loop. Hover only stores a pointer position; HoverPass reads it and updates the cursor,
 * preview and panel layers, while ClickAt takes its own coordinates and RightClick takes none. The
 * outcome is read from the game mode, the layers, the click counter and the block at the script
 * position. These all live in the one Game and carry over between calls, so looped cases set them
 * again through Enter or start over with Fresh.
 */
#include <cstring>

#include "tests/ui/menu_fixture.h"
#include "ui/input.h"

namespace {

class MenuScreen : public MenuTest {
protected:
    // Item and Layer return references into the current Game. Fresh destroys that Game, so a
    // reference taken before it must not be used afterwards.
    MenuItemRecord& Item(int i) { return g->ui.MenuItem[i]; }
    LayerRecord& Layer(int i) { return g->render.Layers[i]; }

    // The record is cleared first, so a param or varIndex has to be set after Place, not before.
    // The highlight source is made from the item number: item 2 gets (102, 202), which lets a test
    // tell from the cursor layer which item was lit.
    void Place(int i, int x, int y, int w, int h, int state, int target) {
        MenuItemRecord& m = Item(i);
        m = MenuItemRecord{};
        m.x = x;
        m.y = y;
        m.width = w;
        m.height = h;
        m.state = state;
        m.target = target;
        m.hlX = 100 + i;
        m.hlY = 200 + i;
    }

    // A menu screen as the scenario leaves it: the mode set and the script stopped.
    void Enter(int mode, int clicks = 1) {
        // CurrentBlock 9 is a block that no item placed here targets, and position 0 lies in the
        // scenario index, whose text starts with "blk" and not "block". BlockAtPosition therefore
        // gives -1 until a jump really happens.
        g->GameMode = mode;
        g->ui.ClickCounter = clicks;
        g->script.ScriptRun = 0;
        g->script.CurrentBlock = 9;
        g->script.ScriptPosition = 0;
        Layer(LayerMenu).flags = 1;
    }
};

TEST_F(MenuScreen, FlagAndCounterMenusLetTheFirstItemUnderThePointerDecide) {
    // Item 0, disabled, lies over item 1, enabled, at (15, 15).
    struct Case { int mode; bool firstEnabled; bool jumps; };
    // Item 1 is enabled in all cases. Where no jump is expected, only the disabled item 0 above it
    // can have stopped the scan.
    const Case cases[] = {
        {ModeFlagMenu, false, false}, {ModeFlagMenuB, false, false}, {ModeCounterMenu, false, false},
        {ModeFlagMenu, true, true},   {ModeCounterMenu, true, true},
    };
    for (const Case& c : cases) {
        Fresh();
        // The rectangles run from 0 to 20 and from 10 to 30 on both axes, so (15, 15) is inside
        // both.
        Place(0, 0, 0, 20, 20, 1, 3);
        Place(1, 10, 10, 20, 20, 1, 4);
        // varIndex names a flag or a counter depending on the mode; the limit in param matters to
        // the counter menu.
        Item(0).varIndex = 5;
        Item(1).varIndex = 6;
        Item(0).param = Item(1).param = 2;
        if (c.mode == ModeCounterMenu) {
            g->script.Counters[5] = c.firstEnabled ? 3 : 2;  // needs more than the limit 2
            g->script.Counters[6] = 3;
        } else {
            g->script.Flags[5] = c.firstEnabled;
            g->script.Flags[6] = 1;
        }
        Enter(c.mode);
        Hover(15, 15);
        HoverPass(*g);
        EXPECT_EQ(Layer(LayerCursor).flags, c.firstEnabled ? 1 : 0) << c.mode;
        ClickAt(*g, 15, 15);
        EXPECT_EQ(g->GameMode, c.jumps ? ModeScript : c.mode) << c.mode;
        EXPECT_EQ(g->script.ScriptRun, c.jumps ? 1 : 0);
        // The scan goes on past an enabled item: the last one under the click sets the block.
        EXPECT_EQ(BlockAtPosition(), c.jumps ? 4 : -1) << c.mode;
        // A jump also hides the cursor that the hover pass has just shown.
        if (c.jumps) {
            EXPECT_EQ(Layer(LayerCursor).flags, 0);
        }
    }
}

TEST_F(MenuScreen, TitleMenuHoverClickAndRightClick) {
    // The item spans x 100 to 150 and y 100 to 120 with both edges included. (150, 120) is its
    // last corner and (151, 120) is one pixel outside.
    Place(2, 100, 100, 50, 20, 1, 6);
    Enter(ModeTitleMenu);
    Hover(150, 120);
    HoverPass(*g);
    // The reference stays valid for the whole test, because Fresh is not called again.
    const LayerRecord& c = Layer(LayerCursor);
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.width, c.height, c.srcX, c.srcY, c.level, c.flags}),
              (std::vector<int>{100, 100, 50, 20, 102, 202, 255, 1}));
    Hover(151, 120);
    HoverPass(*g);
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.level, 0);

    // Without a back item a right click does nothing.
    RightClick(*g);
    EXPECT_EQ(g->GameMode, ModeTitleMenu);
    EXPECT_EQ(g->script.ScriptRun, 0);
    // The back item is number 31. It has no size and lies away from the pointer, so the right
    // click must find it by number and not by position.
    Place(31, 0, 0, 0, 0, 1, 7);
    RightClick(*g);
    EXPECT_EQ(g->GameMode, ModeScript);
    EXPECT_EQ(g->script.CurrentBlock, 7);
    EXPECT_EQ(BlockAtPosition(), 7);
    EXPECT_EQ(g->script.ScriptRun, 1);

    // The right click has moved the position to block 7 and left the menu mode, so both are put
    // back before the left click is tried.
    Enter(ModeTitleMenu);
    // A nonzero effect is planted here, since otherwise the 0 expected after the click would prove
    // nothing.
    g->render.ActiveEffect = 6;
    ClickAt(*g, 100, 100);
    EXPECT_EQ(g->GameMode, ModeMenuChosen);
    EXPECT_EQ(Layer(LayerMenu).flags, 0);
    EXPECT_EQ(g->render.ActiveEffect, 0);
    EXPECT_EQ(BlockAtPosition(), 6);

    // A target the scenario does not have is not followed.
    Place(2, 100, 100, 50, 20, 1, 60);
    // The scenario has blocks 0 to 9, so target 60 cannot be found. Both the mode and the block
    // number 9 from Enter must survive the click.
    Enter(ModeMenu);
    ClickAt(*g, 100, 100);
    EXPECT_EQ(g->GameMode, ModeMenu);
    EXPECT_EQ(g->script.CurrentBlock, 9);
}

TEST_F(MenuScreen, LoadMenuHoverHighlightsSavedSlotsAndOnlyItemFourteenOfThePage) {
    // Picture i is filled with grey i, so a byte of a decoded background names the picture it came
    // from.
    Backgrounds();
    Place(0, 20, 40, 240, 20, 1, 0);
    Place(1, 20, 64, 240, 20, 1, 1);
    Item(1).param = 1;  // slot 1 holds a save
    // The page items stand 30 pixels apart: item 14 at y 40, item 15 at y 70, and so on to item 19
    // at y 190.
    for (int i = 14; i < 20; ++i) Place(i, 300, 40 + 30 * (i - 14), 100, 20, 1, 5);
    // The click counter is 0, yet the jump item below still answers: this menu does not hold such
    // items back as the extras menu does.
    Enter(ModeLoadMenu, 0);
    struct Case { int x, y; int flags, rate, srcX; };
    // Source 114 is item 14's own highlight, 100 + 14. The saved slot gives 400 and not 101, so
    // its bar comes from a fixed place and not from the item record.
    const Case cases[] = {
        {30, 45, 0, 0, 0},       // an empty slot
        {30, 70, 1, 1, 400},     // a saved slot: the slot bar and its preview
        {310, 45, 1, 15, 114},   // item 14 with its own highlight
        {310, 75, 0, 0, 0},      // item 15 answers clicks but shows nothing
    };
    for (const Case& c : cases) {
        Hover(c.x, c.y);
        HoverPass(*g);
        const LayerRecord& cur = Layer(LayerCursor);
        EXPECT_EQ(cur.flags, c.flags) << c.x << "," << c.y;
        EXPECT_EQ(cur.rate, c.rate) << c.x << "," << c.y;
        // The source position means something only while the cursor is shown.
        if (c.flags) {
            EXPECT_EQ(cur.srcX, c.srcX);
        }
        EXPECT_EQ(cur.param, 20);
    }

    // Item 15 is a jump item: it fades to the title picture and runs its block.
    Hover(310, 75);
    ClickAt(*g, 310, 75);
    EXPECT_EQ(g->GameMode, ModeLoadMenuChosen);
    EXPECT_EQ(Layer(LayerScreenFade).flags, 0x100000);
    EXPECT_EQ(g->render.ActiveEffect, LayerScreenFade);
    EXPECT_EQ(BlockAtPosition(), 5);
    EXPECT_EQ(g->render.NextBackgroundBuffer[100], 8);  // the title picture, under the fade
}

TEST_F(MenuScreen, LoadMenuPageItemBuildsTheNextPageAndItsItemsWaitForTheNextClick) {
    Backgrounds();
    // Entry 1 is the page asked for by the target of item 14. Entry 0 differs only in its target 5
    // and its missing back item, so loading the wrong entry would show up in the checks.
    Menus({"%SetMenu(300,40,100,20,0,0,5,14);$", "%SetMenu(300,40,100,20,0,0,6,14);%SetRbutton(2);$"});
    // State 2 makes this a page item, whose target is a menu script and not a scenario block.
    Place(14, 300, 40, 100, 20, 2, 1);
    Place(3, 20, 100, 240, 20, 1, 3);
    Enter(ModeLoadMenu, 0);
    ClickAt(*g, 310, 45);
    // The new page puts a jump item in the same rectangle. If the scan went on over the new items,
    // this one click would also jump to block 6.
    EXPECT_EQ(g->GameMode, ModeLoadMenu);
    EXPECT_EQ(Item(14).state, 1);
    EXPECT_EQ(Item(14).target, 6);
    EXPECT_EQ(Item(3).state, 0);  // the old page is gone
    EXPECT_EQ(Item(31).target, 2);
    ClickAt(*g, 310, 45);
    EXPECT_EQ(g->GameMode, ModeLoadMenuChosen);
    EXPECT_EQ(BlockAtPosition(), 6);
}

TEST_F(MenuScreen, LoadMenuAsksBeforeLoading) {
    Place(4, 20, 40, 240, 20, 1, 4);
    Item(4).param = 1;
    for (int answer : {AnswerNo, AnswerYes}) {
        Enter(ModeLoadMenu, 1);
        // The cursor and the mask byte are set beforehand so that the Yes branch can show they are
        // cleared and the No branch that the cursor is left alone.
        Layer(LayerCursor).flags = 1;
        g->render.MaskBuffer[0] = 9;
        // The answer has to be queued before the click, because the box is asked and answered
        // inside ClickAt.
        plat->boxes.QueueAnswer(answer);
        ClickAt(*g, 30, 45);
        ASSERT_FALSE(plat->boxes.shown.empty());
        EXPECT_EQ(plat->boxes.shown.back().text, "ロードしてもよろしいですか？");
        EXPECT_EQ(plat->boxes.shown.back().caption, "確認");
        EXPECT_EQ(plat->boxes.shown.back().buttons, BoxButtons::YesNo);
        // Checked for both answers: rendering must be enabled again once the box has closed.
        EXPECT_EQ(g->RenderEnabled.load(), 1);
        if (answer == AnswerNo) {
            EXPECT_EQ(g->GameMode, ModeLoadMenu);
            EXPECT_EQ(Layer(LayerCursor).flags, 1);
            EXPECT_EQ(Layer(LayerScreenFade).flags, 0);
            EXPECT_EQ(g->ui.ClickCounter, 1);
        } else {
            EXPECT_EQ(g->GameMode, ModeTransition);
            // Agreeing only starts the fade; the slot number is kept in PendingTarget meanwhile.
            // The counter goes to 0 with it.
            EXPECT_EQ(g->ui.PendingTarget, 4);
            EXPECT_EQ(Layer(LayerScreenFade).flags, 0x40000000);
            EXPECT_EQ(Layer(LayerMenu).flags, 0);
            EXPECT_EQ(Layer(LayerCursor).flags, 0);
            EXPECT_EQ(g->ui.ClickCounter, 0);
            EXPECT_EQ(g->render.MaskBuffer[0], 0);
        }
    }
}

TEST_F(MenuScreen, ExtrasItemsNeedTheirFlagAndTheBackItemLeaves) {
    Place(0, 0, 0, 100, 30, 2, 5);
    // For an extras item, param is the index of the flag that unlocks it.
    Item(0).param = 40;
    Place(31, 500, 400, 100, 30, 1, 3);
    struct Case { uint8_t flag; int clicks; int x; int32_t fade; int block; };
    const Case cases[] = {
        {0, 1, 10, 0, -1},          // locked
        {2, 1, 10, 0, -1},          // only the value 1 unlocks
        {1, 0, 10, 0, -1},          // the screen is not waiting yet
        {1, 1, 10, 0x400000, 5},
        {0, 1, 510, 0x200000, 3},   // back
    };
    for (const Case& c : cases) {
        // Each case must start without the fade of the one before, or a click that does nothing
        // would appear to have started one.
        Layer(LayerScreenFade) = {};
        g->script.OmakeFlags[40] = c.flag;
        Enter(ModeExtraMenu, c.clicks);
        // The fill value 7 shows afterwards which bytes of the next picture were cleared.
        std::memset(g->render.NextBackgroundBuffer.data(), 7, g->render.NextBackgroundBuffer.size());
        Hover(c.x, c.x == 10 ? 10 : 410);
        HoverPass(*g);
        // Hovering follows the same conditions as clicking: a locked item, or a screen that is not
        // waiting yet, shows no cursor.
        EXPECT_EQ(Layer(LayerCursor).flags, c.fade ? 1 : 0) << c.x << " flag " << int(c.flag);
        ClickAt(*g, c.x, c.x == 10 ? 10 : 410);
        EXPECT_EQ(Layer(LayerScreenFade).flags, c.fade) << c.x << " flag " << int(c.flag);
        EXPECT_EQ(BlockAtPosition(), c.block);
        if (c.fade) {
            // The block is already chosen, but the script stays stopped during the fade, and the
            // spent counter keeps further clicks out.
            EXPECT_EQ(g->ui.ClickCounter, 0);
            EXPECT_EQ(g->script.ScriptRun, 0);
            EXPECT_EQ(g->script.CurrentBlock, c.block);
        }
        if (c.fade == 0x400000) {
            EXPECT_EQ(g->ui.PendingTarget, 9);
            EXPECT_EQ(Layer(LayerCursor).flags, 0);
            // Opening an extra clears the next picture to its last byte. Going back clears its
            // start but leaves byte 4 alone.
            EXPECT_EQ(g->render.NextBackgroundBuffer[kFrameBytes - 1], 0);
        } else if (c.fade == 0x200000) {
            EXPECT_EQ(g->render.NextBackgroundBuffer[0], 0);
            EXPECT_EQ(g->render.NextBackgroundBuffer[4], 7);
        }
    }
    // A right click is the back item, while the screen waits.
    for (int clicks : {0, 1}) {
        Layer(LayerScreenFade) = {};
        Enter(ModeExtraMenu, clicks);
        Layer(LayerCursor).flags = 1;
        RightClick(*g);
        EXPECT_EQ(Layer(LayerScreenFade).flags, clicks ? 0x200000 : 0);
        EXPECT_EQ(Layer(LayerCursor).flags, clicks ? 0 : 1);
    }
}

// Adds preview pictures to the menu screen tests. The first gallery takes sprite 55 + n for item
// n, so the archive has to reach that far.
class Gallery : public MenuScreen {
protected:
    // data01.odn whose sprites 55 and 56 are solid pictures of two colours.
    void Sprites() {
        std::vector<odn::Bytes> entries;
        const uint8_t empty[4] = {};
        // Entries 0 to 54 are single transparent pixels that only keep the numbering. 56 is the
        // last entry, which makes 57 the first picture not found.
        for (int i = 0; i < 57; ++i) {
            if (i < 55) {
                entries.push_back(odn::EncodeSpriteRgba(empty, 1, 1));
                continue;
            }
            std::vector<uint8_t> rgba(size_t(640) * 480 * 4, 255);
            // Only red differs between the pictures, so one byte is enough to recognise them.
            for (size_t p = 0; p < rgba.size(); p += 4) rgba[p] = uint8_t(i);
            entries.push_back(odn::EncodeSpriteRgba(rgba.data(), 640, 480));
        }
        odn::Bytes out;
        ASSERT_TRUE(odn::BuildAbsoluteArchive(entries, out));
        WriteFile("data01.odn", out);
    }
    // The colour plane is stored blue, green, red, hence byte 2 of the first pixel.
    uint8_t PreviewRed() const { return g->render.CharacterColour[0][2]; }
};

TEST_F(Gallery, ClicksWaitForTheScreenAndJumpWithTheModeKept) {
    Place(0, 0, 0, 50, 50, 1, 4);
    for (int clicks : {0, 1}) {
        Enter(ModeGallery, clicks);
        Layer(LayerCharacter0).flags = 1;
        ClickAt(*g, 10, 10);
        EXPECT_EQ(BlockAtPosition(), clicks ? 4 : -1);
        EXPECT_EQ(g->script.ScriptRun, clicks ? 1 : 0);
        EXPECT_EQ(Layer(LayerCharacter0).flags, clicks ? 0 : 1);
        EXPECT_EQ(Layer(LayerMenu).flags, clicks ? 0 : 1);
        // The counter is 0 either way: it was never raised in the first round and is used up by
        // the click in the second.
        EXPECT_EQ(g->ui.ClickCounter, 0);
        EXPECT_EQ(g->GameMode, ModeGallery);
    }
}

TEST_F(Gallery, PreviewsDecodeOnlyWhenThePictureChanges) {
    Sprites();
    Place(0, 0, 0, 50, 50, 1, 4);
    Place(1, 60, 0, 50, 50, 1, 4);
    // Flag 450 marks the picture of item 0 as seen. The one for item 1 stays clear, so its look
    // must not change.
    g->script.OmakeFlags[450] = 1;
    g->ui.ValueItem[0].state = 1;
    g->ui.ValueItem[1].state = 1;
    Enter(ModeGallery);
    // No sprite has number -1, so the first hover is bound to decode.
    Layer(LayerCharacter0).param = -1;
    Hover(10, 10);
    HoverPass(*g);
    const LayerRecord& p = Layer(LayerCharacter0);
    EXPECT_EQ((std::vector<int>{p.x, p.y, p.srcX, p.srcY, p.width, p.height, p.level, p.flags, p.param}),
              (std::vector<int>{320, 240, 320, 0, 320, 240, 255, 1, 55}));
    EXPECT_EQ(PreviewRed(), 55);
    // A seen picture under the pointer takes look 0; away from it, look 192.
    EXPECT_EQ(g->ui.ValueItem[0].srcX, 0);
    // Planting 1 over the decoded 55 reveals a second decode, which would write 55 back.
    g->render.CharacterColour[0][2] = 1;
    HoverPass(*g);
    EXPECT_EQ(PreviewRed(), 1) << "decoded again for the same picture";
    Hover(70, 10);
    HoverPass(*g);
    EXPECT_EQ(PreviewRed(), 56);
    EXPECT_EQ(p.param, 56);
    EXPECT_EQ(g->ui.ValueItem[0].srcX, 192);
    EXPECT_EQ(g->ui.ValueItem[1].srcX, 0);  // not seen: keeps its look
    // Item 2 has no picture in the archive: nothing shows, not even the last preview.
    Place(2, 0, 300, 50, 50, 1, 4);
    Hover(10, 310);
    HoverPass(*g);
    // The missing number is recorded too, and the alpha plane is emptied so that sprite 56 does
    // not stay visible.
    EXPECT_EQ(p.param, 57);
    EXPECT_EQ(g->render.CharacterAlpha[0][1000], 0);
    Hover(200, 200);
    HoverPass(*g);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(Layer(LayerCursor).flags, 0);
    // A picture of the second look answers the pointer without an item; the second gallery
    // remembers the item number.
    Item(1).state = 0;
    // The look at source 240 makes the picture itself answer, even though menu item 1 has just
    // been switched off.
    g->ui.ValueItem[1].srcX = 240;
    g->ui.ValueItem[1].x = 60;
    g->ui.ValueItem[1].width = 50;
    g->ui.ValueItem[1].height = 50;
    Enter(ModeGalleryB);
    Hover(70, 10);
    HoverPass(*g);
    EXPECT_EQ(p.flags, 1);
    // 1 is the item number; the first gallery would have stored 56 here.
    EXPECT_EQ(p.param, 1);
    EXPECT_EQ(Layer(LayerCursor).flags, 0);
}

TEST_F(Gallery, TheSecondGalleryLeavesThroughItemFortySeven) {
    for (int simplified : {0, 1}) {
        for (bool right : {false, true}) {
            Fresh();
            // Settings belong to the Game, so they are changed after Fresh has made a new one.
            g->settings.SimplifiedEffects = uint8_t(simplified);
            Place(47, 600, 440, 40, 40, 1, 0);
            Enter(ModeGalleryB);
            if (right) {
                RightClick(*g);
            } else {
                ClickAt(*g, 610, 450);
            }
            const LayerRecord& f = Layer(LayerScreenFade);
            // The fade flag is the top bit, so the signed field is compared as unsigned.
            EXPECT_EQ(uint32_t(f.flags), 0x80000000u);
            // With simplified effects the fade is at its full level at once and needs no start
            // time; otherwise it begins at 0 and notes the clock.
            EXPECT_EQ(f.level, simplified ? 255 : 0);
            EXPECT_EQ(g->render.EffectStartTime, simplified ? 0u : plat->clock.NowMs());
            EXPECT_EQ(g->render.ActiveEffect, LayerScreenFade);
            EXPECT_EQ(g->ui.ClickCounter, 0);
            EXPECT_EQ(g->render.MaskBuffer[1000], 255);
            EXPECT_EQ(g->render.NextBackgroundBuffer[1000], 0);
        }
    }
    // In the first gallery item 47 is nothing special, and a right click does nothing.
    Fresh();
    Place(47, 600, 440, 40, 40, 1, 0);
    Enter(ModeGallery);
    RightClick(*g);
    EXPECT_EQ(Layer(LayerScreenFade).flags, 0);
}

TEST_F(MenuScreen, MovieMenuFadesWithThePointerAndTakesClicksOnlyWhenFull) {
    ValueItemRecord& panel = g->ui.ValueItem[0];
    panel.x = 0;
    panel.y = 400;
    panel.width = 640;
    panel.height = 80;
    panel.state = 1;
    Place(9, 10, 420, 40, 40, 4, 0);   // automatic play on
    Place(10, 10, 420, 40, 40, 2, 0);  // and off, at the same place
    Enter(ModeMovieMenu);
    // Enter has switched the menu layer on; clearing it lets the fade start from level 0.
    Layer(LayerMenu) = {};
    Hover(20, 430);
    std::vector<int> levels;
    for (int i = 0; i < 9; ++i) {
        HoverPass(*g);
        levels.push_back(Layer(LayerMenu).level);
        // Below the full level the menu ignores clicks.
        if (levels.back() < 255) ClickAt(*g, 20, 430);
        EXPECT_EQ(g->settings.MovieAutoPlay, 0) << i;
    }
    // The level grows by 35 a pass: seven passes give 245, and the eighth would give 280 but is
    // held at 255.
    EXPECT_EQ(levels, (std::vector<int>{35, 70, 105, 140, 175, 210, 245, 255, 255}));
    EXPECT_EQ(Layer(LayerMenu).flags, 1);
    // Source 109 is the highlight of item 9 and 110 that of item 10, so the cursor tells which of
    // the two switches was picked.
    EXPECT_EQ(Layer(LayerCursor).srcX, 109);  // the "on" switch shows while it is off
    // The two switches share a place and act as one.
    ClickAt(*g, 20, 430);
    EXPECT_EQ(g->settings.MovieAutoPlay, 1);
    HoverPass(*g);
    EXPECT_EQ(Layer(LayerCursor).flags, 1);
    EXPECT_EQ(Layer(LayerCursor).srcX, 110);
    ClickAt(*g, 20, 430);
    EXPECT_EQ(g->settings.MovieAutoPlay, 0);
    Hover(20, 100);
    // Seven passes down from 255 would leave 10; the eighth reaches 0 and hides the layer.
    for (int i = 0; i < 8; ++i) HoverPass(*g);
    EXPECT_EQ(Layer(LayerMenu).level, 0);
    EXPECT_EQ(Layer(LayerMenu).flags, 0);
    // With this setting one pass goes straight to full level, though the pointer is still off the
    // panel.
    g->settings.MovieMenuAlwaysShown = 1;
    HoverPass(*g);
    EXPECT_EQ(Layer(LayerMenu).level, 255);
    // The option item needs an armed option screen; without one it does nothing.
    Place(3, 100, 100, 40, 40, 256, 0);
    // The panel is at full level, so the click is not dropped for that reason. ScriptRun is set to
    // 1 so that a stop of the script would be noticed.
    g->script.ScriptRun = 1;
    ClickAt(*g, 110, 110);
    EXPECT_EQ(g->GameMode, ModeMovieMenu);
    EXPECT_EQ(g->script.ScriptRun, 1);
}

}  // namespace
