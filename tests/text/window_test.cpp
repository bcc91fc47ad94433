/*
 * Drives the commands that set and erase the message window and the name plate straight on a
 * headless game, then reads back what they left behind. Results show up in three places: the layer
 * records, the render state of the running effect, and the script's run flag. No test draws a
 * frame between command and check, so a fade is judged by its starting level, rate and start time.
 * State lives on within a test, so layers are staged or cleared before a command whose effect
 * might otherwise be mistaken for an earlier one's.
 */
#include "script/commands.h"
#include "text_fixture.h"

namespace {

class WindowTest : public TextTest {
protected:
    LayerRecord& L(int i) { return g.render.Layers[i]; }
    // Compares placement only: position, source corner and size. Flags, level and param differ
    // between callers and are checked there.
    static void ExpectRect(const LayerRecord& r, int x, int y, int sx, int sy, int w, int h) {
        EXPECT_EQ(r.x, x);
        EXPECT_EQ(r.y, y);
        EXPECT_EQ(r.srcX, sx);
        EXPECT_EQ(r.srcY, sy);
        EXPECT_EQ(r.width, w);
        EXPECT_EQ(r.height, h);
    }
    // ScriptRun is raised before each call, so a 0 afterwards can only come from the command and
    // means that it stopped the script.
    void Run(CommandHandler h, int i0, int i1 = 0) {
        CommandLine c;
        c.ints[0] = i0;
        c.ints[1] = i1;
        g.script.ScriptRun = 1;
        h(g, c);
    }
};

TEST_F(WindowTest, SetWindowButtonStripByStyle) {
    Run(Cmd_SetWindow, 0, 1);
    ExpectRect(L(LayerWindowButtons), 552, 353, 28, 166, 80, 24);
    EXPECT_EQ(L(LayerWindowButtons).param, 1);
    EXPECT_EQ(L(LayerWindowButtons).flags, 1);

    // Staged as already showing, so that flags 0 after the next command proves it was switched
    // off.
    L(LayerSkipIndicator) = {552, 353, 136, 166, 24, 24, 255, 0, 1, 0};
    Run(Cmd_SetWindow, 0, 2);
    // Styles 1 and 2 line up: source x 28 against 0 goes with screen x 552 = 524 + 28, so shared
    // pixels stay in place.
    ExpectRect(L(LayerWindowButtons), 524, 353, 0, 166, 112, 24);
    EXPECT_EQ(L(LayerWindowButtons).param, 2);
    EXPECT_EQ(L(LayerSkipIndicator).flags, 0);

    // Another style keeps the strip where it was, but not its style.
    Run(Cmd_SetWindow, 0, 0);
    ExpectRect(L(LayerWindowButtons), 524, 353, 0, 166, 112, 24);
    EXPECT_EQ(L(LayerWindowButtons).flags, 1);
    EXPECT_EQ(L(LayerWindowButtons).param, 0);
    EXPECT_EQ(L(LayerWindowButtons).level, 0);
}

TEST_F(WindowTest, SetWindowAtOnceOrFading) {
    struct Case { int speed; int32_t flags; int32_t level; int32_t rate; bool waits; };
    const Case cases[] = {{0, 1, 255, 0, false}, {1, 2, 0, 1593, true}, {2, 2, 0, 2800, true}, {3, 2, 0, 4500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        L(LayerMessageWindow) = {};
        L(LayerCursor).height = 0;
        g.render.ActiveEffect = 0;
        // Moves the clock so that a start time left by the previous case cannot equal Now().
        hp.clock.Advance(50);
        Run(Cmd_SetWindow, c.speed, 1);
        const LayerRecord& w = L(LayerMessageWindow);
        EXPECT_EQ(w.flags, c.flags);
        EXPECT_EQ(w.level, c.level);
        EXPECT_EQ(L(LayerCursor).height, 24);
        EXPECT_EQ(g.script.ScriptRun, c.waits ? 0 : 1);
        if (c.waits) {
            EXPECT_EQ(w.rate, c.rate);
            EXPECT_EQ(g.render.ActiveEffect, LayerMessageWindow);
            EXPECT_EQ(g.render.EffectStartTime, Now());
        } else {
            EXPECT_EQ(g.render.ActiveEffect, 0);
        }
    }
}

TEST_F(WindowTest, SkipHighlightComesUpWithAFadingStrip) {
    g.ui.SkipMode = 1;
    Run(Cmd_SetWindow, 1, 2);
    ExpectRect(L(LayerSkipIndicator), 552, 353, 136, 166, 24, 24);
    EXPECT_EQ(L(LayerSkipIndicator).level, 255);
    EXPECT_EQ(L(LayerSkipIndicator).flags, 1);

    // No strip, no highlight.
    L(LayerWindowButtons).flags = 0;
    // SkipMode is still 1 here; with the strip's flags at 0 and style 0 not bringing it back, the
    // highlight must stay off.
    L(LayerSkipIndicator) = {};
    Run(Cmd_SetWindow, 1, 0);
    EXPECT_EQ(L(LayerSkipIndicator).flags, 0);
}

TEST_F(WindowTest, EraseWindow) {
    L(LayerMessageWindow).flags = 1;
    L(LayerMessageWindow).level = 255;
    Run(Cmd_EraseWindow, 0);
    EXPECT_EQ(L(LayerMessageWindow).flags, 0);
    EXPECT_EQ(L(LayerMessageWindow).level, 0);
    EXPECT_EQ(g.script.ScriptRun, 1);

    L(LayerMessageWindow).flags = 1;
    Run(Cmd_EraseWindow, 2);
    EXPECT_EQ(L(LayerMessageWindow).flags, 4);
    EXPECT_EQ(L(LayerMessageWindow).rate, 2800);
    EXPECT_EQ(g.render.ActiveEffect, LayerMessageWindow);
    EXPECT_EQ(g.render.EffectStartTime, Now());
    EXPECT_EQ(g.script.ScriptRun, 0);
}

TEST_F(WindowTest, NamePlateSourceInTheSheet) {
    struct Case { int n; int sx; int sy; };
    // Plates below 20 lie four to a row: 19 gives column 3, row 4, so (360, 120). From 20 on they
    // lie five to a row starting at y 200: 27 is 7 past 20, so column 2, row 1, giving (240, 230).
    const Case cases[] = {{0, 0, 0}, {3, 360, 0}, {5, 120, 30}, {19, 360, 120},
                          {20, 0, 200}, {24, 480, 200}, {27, 240, 230}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Run(Cmd_SetNameWindow, c.n, 0);
        ExpectRect(L(LayerNameWindow), 0, 345, c.sx, c.sy, 120, 30);
        EXPECT_EQ(L(LayerNameWindow).param, c.n);
        EXPECT_EQ(L(LayerNameWindow).flags, 2);
        EXPECT_EQ(L(LayerNameWindow).level, 0);
        EXPECT_EQ(g.ui.History[0].nameIndex, c.n);
        EXPECT_EQ(g.render.ActiveEffect, LayerNameWindow);
        EXPECT_EQ(g.script.ScriptRun, 0);
    }
}

TEST_F(WindowTest, NamePlateFadeTiming) {
    // At once: start time 0, so the next update completes the fade.
    Run(Cmd_SetNameWindow, 4, 0);
    // Unlike the message window, a plate set at speed 0 still goes through a fade, only with the
    // full step of 255.
    EXPECT_EQ(L(LayerNameWindow).rate, 255);
    EXPECT_EQ(g.render.EffectStartTime, 0u);

    // With a speed the plate fades in at that speed's rate from now, not at a crawl from
    // whenever the last effect began.
    g.render.EffectStartTime = Now() - 5000;
    Run(Cmd_SetNameWindow, 4, 1);
    EXPECT_EQ(L(LayerNameWindow).rate, 1593);
    EXPECT_EQ(g.render.EffectStartTime, Now());
}

TEST_F(WindowTest, EraseNameWindow) {
    Run(Cmd_SetNameWindow, 6, 0);
    Run(Cmd_EraseNameWindow, 1, 0);
    EXPECT_EQ(L(LayerNameWindow).flags, 0);
    EXPECT_EQ(L(LayerNameWindow).param, 0);
    EXPECT_EQ(g.ui.History[0].nameIndex, 0);
    EXPECT_EQ(g.script.ScriptRun, 1);

    Run(Cmd_SetNameWindow, 6, 0);
    // Setting the plate left its own layer in ActiveEffect; clearing it shows that the erase
    // command registers the fade-out itself.
    g.render.ActiveEffect = 0;
    Run(Cmd_EraseNameWindow, 0, 2);
    EXPECT_EQ(L(LayerNameWindow).flags, 4);
    // The plate was last set at level 0, so the erase command must raise it to 255 before fading
    // down.
    EXPECT_EQ(L(LayerNameWindow).level, 255);
    EXPECT_EQ(L(LayerNameWindow).rate, 2800);
    EXPECT_EQ(g.render.ActiveEffect, LayerNameWindow);
    EXPECT_EQ(g.render.EffectStartTime, Now());
    EXPECT_EQ(g.script.ScriptRun, 0);
}

}  // namespace
