// Scene commands on a game whose archives are missing: a decode attempt shows up as the
// missing-archive box, which tells us whether a command decoded at all.
#include "render_fixture.h"
#include "script/command_line.h"
#include "script/commands.h"

namespace {

// Runs single commands on the fixture's game and reads two signs of what they did: the count of
// message boxes for decode attempts, and ScriptRun for whether the script has to wait.
class SceneCommands : public RenderTest {
protected:
    // Fills the integer arguments from index 0. ScriptRun is set to 1 first, so a 0 afterwards can
    // only come from the command.
    void Run(void (*cmd)(Game&, const CommandLine&), std::initializer_list<int32_t> ints) {
        CommandLine c;
        int i = 0;
        for (int32_t v : ints) c.ints[i++] = v;
        g->script.ScriptRun = 1;
        cmd(*g, c);
    }
    // The count runs on through a whole test, so later expectations include the earlier attempts.
    size_t Decodes() const { return hp.boxes.shown.size(); }
    bool Waits() const { return g->script.ScriptRun == 0; }
};

TEST_F(SceneCommands, SpeedZeroShowsTheFinalStateAtOnce) {
    // The prepare step puts a shown layer in place for commands that remove one. FadeIN finishes
    // at once because of its first argument, 0; the 2 after it does not make it wait.
    struct Case {
        const char* name;
        void (*cmd)(Game&, const CommandLine&);
        std::initializer_list<int32_t> args;
        int record, flags, level;
        void (*prepare)(Game&);
    } cases[] = {
        {"SetBackGround", Cmd_SetBackGround, {4, 0}, LayerBackground, 1, 255, nullptr},
        {"EraseBackGround", Cmd_EraseBackGround, {0}, LayerBackground, 0, 0, nullptr},
        {"FadeOUT", Cmd_FadeOUT, {4, 0, 0, 0}, LayerScreenFade, 1, 255, nullptr},
        {"FadeIN", Cmd_FadeIN, {0, 2}, LayerScreenFade, 0, 0,
         [](Game& g) { g.render.Layers[LayerScreenFade] = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0}; }},
        {"EraseCharactor", Cmd_EraseCharactor, {0, 1}, LayerCharacter1, 0, 0,
         [](Game& g) { g.render.Layers[LayerCharacter1] = {0, 0, 0, 0, 0, 0, 255, 5, 1, 0}; }},
        {"EraseCharaALL", Cmd_EraseCharaALL, {0, 0}, LayerCharacter1, 0, 0,
         [](Game& g) { g.render.Layers[LayerCharacter1] = {0, 0, 0, 0, 0, 0, 255, 5, 1, 0}; }},
    };
    for (const Case& c : cases) {
        // Every row starts from empty layers and no running effect, so nothing a former command
        // set can satisfy the checks.
        for (auto& l : R().Layers) l = {};
        R().ActiveEffect = 0;
        if (c.prepare) c.prepare(*g);
        Run(c.cmd, c.args);
        EXPECT_FALSE(Waits()) << c.name;
        EXPECT_EQ(0, R().ActiveEffect) << c.name;
        EXPECT_EQ(c.flags, L(c.record).flags) << c.name;
        EXPECT_EQ(c.level, L(c.record).level) << c.name;
    }
}

TEST_F(SceneCommands, SetBackGroundWithTheShownImageRestartsTheFadeWithoutDecoding) {
    L(LayerBackground) = {0, 0, 0, 0, 0, 0, 255, 12, 1, 0};
    // The image number equals the record's param, 12, so the picture in the buffer is reused. The
    // fade still starts over: level back to 0, flags 2, and the rate 2800 of speed 2.
    Run(Cmd_SetBackGround, {12, 2});
    EXPECT_EQ(0u, Decodes());
    EXPECT_EQ(2, L(LayerBackground).flags);
    EXPECT_EQ(0, L(LayerBackground).level);
    EXPECT_EQ(2800, L(LayerBackground).rate);
    EXPECT_EQ(LayerBackground, R().ActiveEffect);
    EXPECT_EQ(g->Now(), R().EffectStartTime);
    EXPECT_TRUE(Waits());
    Run(Cmd_SetBackGround, {13, 1});
    EXPECT_EQ(1u, Decodes());
    // The new number is recorded even though the archive is missing and the decode failed.
    EXPECT_EQ(13, L(LayerBackground).param);
    EXPECT_EQ(1593, L(LayerBackground).rate);
}

TEST_F(SceneCommands, SetCharactor) {
    // The shown image again: nothing at all, whatever the position.
    L(LayerCharacter0) = {10, 0, 0, 0, 104, 480, 255, 21, 1, 0};
    // The arguments are image, x, y, srcX, srcY, width, height, fade and slot. Image 21 is already
    // in slot 0, so even x stays at 10 instead of 300.
    Run(Cmd_SetCharactor, {21, 300, 5, 0, 0, 200, 200, 1, 0});
    EXPECT_FALSE(Waits());
    EXPECT_EQ(0u, Decodes());
    EXPECT_EQ(10, L(LayerCharacter0).x);
    EXPECT_EQ(0, R().ActiveEffect);

    // The fade speed comes from the x argument; fade 0 completes at the next update.
    struct Case {
        // With x 2 and fade 3 the rate is 2800, the one for speed 2, and x 160 gets 4500. Fade 0
        // gives rate 255 and leaves the start time at 0.
        int x, fade, rate;
        bool stamped;
    } cases[] = {{1, 1, 1593, true}, {2, 3, 2800, true}, {160, 1, 4500, true}, {2, 0, 255, false}};
    int image = 30;
    for (const Case& c : cases) {
        // A fresh image number each time avoids the shortcut for an image that is already shown.
        Run(Cmd_SetCharactor, {++image, c.x, 20, 8, 9, 240, 400, c.fade, 1});
        const LayerRecord& ch = L(LayerCharacter1);
        EXPECT_TRUE(Waits());
        EXPECT_EQ(LayerCharacter1, R().ActiveEffect);
        EXPECT_EQ(c.rate, ch.rate) << c.x;
        EXPECT_EQ(c.stamped ? g->Now() : 0u, R().EffectStartTime) << c.x;
        EXPECT_EQ((LayerRecord{c.x, 20, 8, 9, 240, 400, 0, image, 2, c.rate}).flags, ch.flags);
        EXPECT_EQ(image, ch.param);
        EXPECT_EQ(240, ch.width);
    }
    // One attempt for each of the four rows, none for the repeated image above.
    EXPECT_EQ(4u, Decodes());
    // Slot numbers other than 0 and 1 address nothing.
    Run(Cmd_SetCharactor, {99, 0, 0, 0, 0, 8, 8, 1, 2});
    EXPECT_FALSE(Waits());
    EXPECT_EQ(4u, Decodes());
}

TEST_F(SceneCommands, EraseCharactorOnAnEmptySlotDoesNotWait) {
    // Only param is set and flags stay 0, which counts as empty: the number is cleared and there
    // is nothing to fade.
    L(LayerCharacter0).param = 7;
    Run(Cmd_EraseCharactor, {2, 0});
    EXPECT_FALSE(Waits());
    EXPECT_EQ(0, L(LayerCharacter0).param);
    L(LayerCharacter0) = {0, 0, 0, 0, 0, 0, 255, 7, 1, 0};
    Run(Cmd_EraseCharactor, {2, 0});
    EXPECT_TRUE(Waits());
    // Flags 4 marks a fade out, where 2 marks a fade in; the record stays in use until the effect
    // ends.
    EXPECT_EQ(4, L(LayerCharacter0).flags);
    EXPECT_EQ(2800, L(LayerCharacter0).rate);
}

TEST_F(SceneCommands, ScreenCover) {
    // The level alone decides that the screen is covered; flags are still 0 here.
    L(LayerScreenFade).level = 255;
    Run(Cmd_FadeOUT, {3, 1, 0, 0});
    EXPECT_FALSE(Waits()) << "already covered";
    EXPECT_EQ(0u, Decodes());

    L(LayerScreenFade) = {};
    Run(Cmd_FadeOUT, {3, 2, 0, 0});
    EXPECT_TRUE(Waits());
    // The screen cover has its own rate for speed 2: 2550, not the 2800 of backgrounds and
    // characters.
    EXPECT_EQ(2550, L(LayerScreenFade).rate);
    EXPECT_EQ(2, L(LayerScreenFade).flags);

    L(LayerScreenFade) = {};
    // The 9 stands for a mark left by an earlier wipe; a new wipe has to start from a zeroed mask.
    R().MaskBuffer[100] = 9;
    Run(Cmd_FadeOUT, {3, 3, 2, 1});
    EXPECT_EQ(0x20, L(LayerScreenFade).flags);
    EXPECT_EQ(3, L(LayerScreenFade).rate);
    EXPECT_EQ(32, L(LayerScreenFade).srcY);
    EXPECT_EQ(1, L(LayerScreenFade).param);
    EXPECT_EQ(0, R().MaskBuffer[100]);

    L(LayerScreenFade) = {};
    Run(Cmd_FadeIN, {1, 1});
    EXPECT_FALSE(Waits()) << "nothing to uncover";
    L(LayerScreenFade) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    Run(Cmd_FadeIN, {1, 3});
    EXPECT_TRUE(Waits());
    EXPECT_EQ(4, L(LayerScreenFade).flags);
    EXPECT_EQ(4500, L(LayerScreenFade).rate);
}

TEST_F(SceneCommands, ChangeBackGround) {
    // Speed 0 cross-fades at the next update even when a wipe is asked for.
    Fill(R().NextBackgroundBuffer, 0);
    // The arguments are image, speed and wipe. The start time stays 0 and the level is already
    // 255, so the first update completes the change.
    Run(Cmd_ChangeBackGround, {5, 0, 1});
    EXPECT_TRUE(Waits());
    EXPECT_EQ(8, L(LayerNextBackground).flags);
    EXPECT_EQ(255, L(LayerNextBackground).level);
    EXPECT_EQ(0u, R().EffectStartTime);
    // The background takes the new number at once, before its pixels are replaced.
    EXPECT_EQ(5, L(LayerBackground).param);
    // Painted after the command, as the new picture would be, so the update has something
    // recognisable to copy.
    Fill(R().NextBackgroundBuffer, 44);
    // A result of 2 means the effect finished in this update: the next picture becomes the
    // background and the script runs again.
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(44, R().BackgroundBuffer[0]);
    EXPECT_FALSE(Waits());

    // Wipes 1 and 2 set 0x10 and 0x20 with small rates of their own. Wipe 0 and the unknown 7 both
    // fall back to the cross-fade, flags 8, at the usual rate for the speed.
    struct Case {
        int speed, wipe, flags, rate;
    } cases[] = {{1, 1, 0x10, 3}, {2, 2, 0x20, 2}, {3, 0, 8, 4500}, {1, 7, 8, 1593}};
    for (const Case& c : cases) {
        R().MaskBuffer[10] = 1;
        Run(Cmd_ChangeBackGround, {5, c.speed, c.wipe});
        EXPECT_EQ(c.flags, L(LayerNextBackground).flags) << c.wipe;
        EXPECT_EQ(c.rate, L(LayerNextBackground).rate) << c.wipe;
        // The mask is cleared for cross-fades too, not just for wipes.
        EXPECT_EQ(0, R().MaskBuffer[10]);
        EXPECT_EQ(LayerNextBackground, R().ActiveEffect);
    }
}

TEST_F(SceneCommands, ScrollBackGroundSetsUpTheScroll) {
    // The scroll reuses record fields for its settings: height takes the third argument, srcY the
    // fourth and rate the fifth, while the sixth goes into the next background's rate.
    Run(Cmd_ScrollBackGround, {3, 4, 1, 12, 2, 9});
    const LayerRecord& bg = L(LayerBackground);
    EXPECT_EQ(0x20000, bg.flags);
    EXPECT_EQ(0, bg.srcX);
    EXPECT_EQ(12, bg.srcY);
    EXPECT_EQ(1, bg.height);
    EXPECT_EQ(2, bg.rate);
    EXPECT_EQ(4, bg.param);
    EXPECT_EQ(9, L(LayerNextBackground).rate);
    EXPECT_TRUE(Waits());
    // Two pictures are needed for a scroll, hence two attempts.
    EXPECT_EQ(2u, Decodes());
}

TEST_F(SceneCommands, CharacterChangeAndSheet) {
    Run(Cmd_ChangeCharactor, {40, 2, 10, 0, 0, 320, 480, 1, 1});
    EXPECT_EQ(0x80, L(LayerCharacterChange).flags);
    EXPECT_EQ(1, L(LayerCharacterChange).param);
    // The rate follows the x argument, 2, as in SetCharactor; fade 1 would have given 1593.
    EXPECT_EQ(2800, L(LayerCharacterChange).rate);
    EXPECT_EQ(40, L(LayerCharacter1).param);
    EXPECT_EQ(LayerCharacterChange, R().ActiveEffect);
    EXPECT_TRUE(Waits());

    // SetBuffer only loads ahead: the number goes into the next background's record and the script
    // runs on.
    Run(Cmd_SetBuffer, {61});
    EXPECT_EQ(61, L(LayerNextBackground).param);
    EXPECT_FALSE(Waits());
}

// The shake keeps its settings in a layer record: x is the amplitude, y the duration and level the
// start time. In these rows kind k sets 0x1000000 << k, so 2 gives 0x4000000. Strengths 0 and 2
// give 4 and 16, and 5 gives 0.
TEST_F(SceneCommands, SetEffect) {
    struct Case {
        int kind, strength;
        bool ctrl;
        int flags, amp;
        bool waits;
    } cases[] = {
        {0, 0, false, 0x1000000, 4, true},
        {2, 2, false, 0x4000000, 16, true},
        {3, 5, false, 0x8000000, 0, true},
        {1, 1, true, 0, 8, false},  // Control held: no shake
        {6, 1, false, 0, 0, false}, // no such kind: nothing to wait for
    };
    for (const Case& c : cases) {
        L(LayerShake) = {};
        R().ActiveEffect = 0;
        // Set in every row, so a key held in one row is released in the next.
        hp.input.keys[static_cast<int>(Key::Control)] = c.ctrl;
        Run(Cmd_SetEffect, {c.kind, c.strength, 700});
        EXPECT_EQ(c.flags, L(LayerShake).flags) << c.kind;
        EXPECT_EQ(c.waits, Waits()) << c.kind;
        // Waiting and a running effect go together: a script stopped without an effect would have
        // nothing here to release it.
        EXPECT_EQ(c.waits ? LayerShake : 0, R().ActiveEffect) << c.kind;
        if (c.waits) {
            EXPECT_EQ(c.amp, L(LayerShake).x);
            EXPECT_EQ(700, L(LayerShake).y);
            EXPECT_EQ(int32_t(g->Now()), L(LayerShake).level);
        }
    }
}

}  // namespace
