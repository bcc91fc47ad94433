/*
 * Drives the effect state machine through UpdateEffect and checks what each kind of effect leaves
 * behind. A layer record holds the parameters and progress of an effect, ActiveEffect names the
 * record in charge (0 when idle), and ScriptRun tells whether the script may go on. Some effects
 * follow the clock from EffectStartTime, while wipes and scrolls move by a step per update, so the
 * checks either advance the headless clock or count updates. A record must be filled before its
 * effect is made active. CompleteEffectNow and QuickenEffect then cut effects short, with
 * different results by kind.
 */
#include <cstring>

#include "render_fixture.h"
#include "script/command_line.h"
#include "script/commands.h"

namespace {

class Effects : public RenderTest {
protected:
    // Puts an effect in place without going through a script command. In the initialiser lists
    // used below, the last four values are level, param, flags and rate. ScriptRun is cleared so
    // that a later 1 proves the effect itself released the script.
    void Start(int record, const LayerRecord& r) {
        L(record) = r;
        R().ActiveEffect = record;
        R().EffectStartTime = g->Now();
        g->script.ScriptRun = 0;
    }
    // Advances the clock one step at a time until the effect ends; the elapsed ms, or -1.
    int RunUntilDone(uint32_t stepMs = 1, int limit = 100000) {
        // Measured from the effect's own start, not from this call, so time a test has already
        // advanced is part of the result.
        const uint32_t start = R().EffectStartTime;
        // The update comes before the clock step: an effect that is already due ends at the
        // current time, and the result is exact to stepMs.
        for (int i = 0; i < limit; ++i) {
            UpdateEffect(*g);
            if (R().ActiveEffect == 0) return int(g->Now() - start);
            hp.clock.Advance(stepMs);
        }
        return -1;
    }
    // Counts updates with the clock standing still, including the one that ends the effect. It
    // suits effects that move per update; a timed fade that is not yet due would run to the limit
    // and give -1.
    int UpdatesUntilDone(int limit = 100000) {
        for (int i = 1; i <= limit; ++i) {
            UpdateEffect(*g);
            if (R().ActiveEffect == 0) return i;
        }
        return -1;
    }
    // Fills ints from index 0 in the order given, which is the order the command handlers read
    // their arguments in.
    static CommandLine Cmd(std::initializer_list<int32_t> ints) {
        CommandLine c;
        int i = 0;
        for (int32_t v : ints) c.ints[i++] = v;
        return c;
    }
};

// A fade ends when its computed level passes 255, not when it reaches it. At rate 2800, 914 ms
// gives 255.9, cut to 255, and the fade goes on; 915 ms gives 256.2 and ends it. At 1593 the last
// running moment is 1607 ms, at 255.995.
TEST_F(Effects, FadesEndWhenTheLevelFirstPassesFull) {
    struct Case {
        int flags, rate, endsAt;
    } cases[] = {{2, 2800, 915}, {2, 1593, 1608}, {2, 4500, 569}, {4, 2800, 915}, {4, 1593, 1608}};
    for (const Case& c : cases) {
        Start(LayerBackground, {0, 0, 0, 0, 0, 0, 0, 0, c.flags, c.rate});
        EXPECT_EQ(c.endsAt, RunUntilDone()) << c.flags << "/" << c.rate;
        // Flag 2 fades in and leaves the layer shown (level 255, flags 1); flag 4 fades out and
        // leaves it cleared.
        EXPECT_EQ(c.flags == 2 ? 255 : 0, L(LayerBackground).level);
        EXPECT_EQ(c.flags == 2 ? 1 : 0, L(LayerBackground).flags);
        EXPECT_EQ(1, g->script.ScriptRun);
    }
}

// Level is elapsed ms times rate times about 0.0001, with the fraction cut off. It is recomputed
// from the start time at each update and not accumulated, so the clock can be set to arbitrary
// moments here.
TEST_F(Effects, LevelFollowsElapsedTime) {
    Start(LayerCharacter0, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2800});
    const uint32_t start = g->Now();
    // 100 ms at 2800 is 28 in real numbers; the constant just below 0.0001 makes it 27.
    for (auto [ms, level] : {std::pair{0, 0}, {100, 27}, {101, 28}, {910, 254}, {911, 255}, {914, 255}}) {
        hp.clock.Set(start + ms);
        EXPECT_EQ(1, UpdateEffect(*g)) << ms;
        EXPECT_EQ(level, L(LayerCharacter0).level) << ms;
    }
    hp.clock.Set(start + 915);
    EXPECT_EQ(2, UpdateEffect(*g));
}

// Pins the rounding of the single precision factor. A double precision 0.0001 or rounding to
// nearest would shift the results at whole numbers, and with them the moment at which fades end.
TEST_F(Effects, ElapsedLevelUsesTheSinglePrecisionConstant) {
    R().EffectStartTime = g->Now() - 1000;
    // 1000 ms at rate 2560 is exactly 256 in real numbers, just under it with the constant.
    EXPECT_EQ(255, ElapsedLevel(*g, 2560));
    EXPECT_EQ(254, ElapsedLevel(*g, 2550));
    // The result is not clamped to 255: callers need the larger value to see that a fade is over.
    EXPECT_EQ(100000, ElapsedLevel(*g, 1000001));
    R().EffectStartTime = 0;  // "complete at the next update" start time
    // At rate 255 the level passes 255 only after some 10,040 ms, so this also relies on the
    // fixture's clock starting later than that.
    EXPECT_GT(ElapsedLevel(*g, 255), 255);
    R().EffectStartTime = g->Now() + 100;
    // A start time in the future must give a signed elapsed time of -100 ms, not a huge unsigned
    // one: -27.99 becomes -27.
    EXPECT_EQ(-27, ElapsedLevel(*g, 2800)) << "truncated towards zero";
}

// At rate 4500, 300 ms gives level 134 and 600 ms gives 269, so the second update is past the end.
// The background buffer stays untouched until then, since the mix is not stored in it, and the
// final copy covers the buffer to its last byte.
TEST_F(Effects, CrossFadeEndsWithTheNewBackground) {
    Fill(R().NextBackgroundBuffer, 90);
    Start(LayerNextBackground, {0, 0, 0, 0, 0, 0, 0, 0, 8, 4500});
    hp.clock.Advance(300);
    EXPECT_EQ(1, UpdateEffect(*g));
    EXPECT_EQ(0, R().BackgroundBuffer[0]);
    hp.clock.Advance(300);
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(90, R().BackgroundBuffer[0]);
    EXPECT_EQ(90, R().BackgroundBuffer[kFrameBytes - 1]);
    EXPECT_EQ(0, L(LayerNextBackground).flags);
    EXPECT_EQ(0, L(LayerNextBackground).level);
}

// The wipe opens 20 stripes of 32 columns at once, 640 / 32 = 20. With shift 3 a column appears
// every fourth update, so 32 columns take 128 updates; with shift 1 it is one per update and 32 in
// all. Out-of-range shifts are limited: 2800 acts like 3, and -6 needs 16 updates, two columns for
// each.
TEST_F(Effects, VerticalWipeColumns) {
    struct Case {
        int shift, updates, columnEvery;
    } cases[] = {
        {3, 128, 4},
        {1, 32, 1},
        {2800, 128, 4},  // a rate left by an earlier fade wipes at the slowest speed
        {-6, 16, 1},     // and a negative one at the fastest
    };
    for (const Case& c : cases) {
        // The case before leaves the mask painted and the two pictures exchanged, so everything is
        // set up anew for each shift.
        std::memset(R().MaskBuffer.data(), 0, kFrameBytes);
        Fill(R().BackgroundBuffer, 10);
        Fill(R().NextBackgroundBuffer, 20);
        L(LayerNextBackground) = {};
        L(LayerNextBackground).rate = c.shift;
        Start(LayerNextBackground, {0, 0, 32, 0, 0, 480, 255, 0, 0x10, c.shift});
        // Stops one update short of the first column, to show that nothing is painted early.
        for (int i = 1; i < c.columnEvery; ++i) UpdateEffect(*g);
        EXPECT_EQ(0, R().MaskBuffer[0]) << c.shift;
        UpdateEffect(*g);
        // Column 0 of each of the 20 stripes of every memory row.
        EXPECT_EQ(255, R().MaskBuffer[0]) << c.shift;
        // Three bytes per pixel: this is the last byte of column 32, the first column of the
        // second stripe. The offset after it is the start of the last stripe in the last of the
        // 480 memory rows.
        EXPECT_EQ(255, R().MaskBuffer[32 * 3 + 2]) << c.shift;
        EXPECT_EQ(255, R().MaskBuffer[size_t(307200 - 32) * 3]) << c.shift;
        EXPECT_EQ(0, R().MaskBuffer[3]) << c.shift;
        // columnEvery updates have already run, so they are added to those still needed.
        EXPECT_EQ(c.updates, c.columnEvery + UpdatesUntilDone()) << c.shift;
        EXPECT_EQ(20, R().BackgroundBuffer[0]) << "pictures exchanged";
        EXPECT_EQ(10, R().NextBackgroundBuffer[0]);
        EXPECT_EQ(0, L(LayerNextBackground).flags);
        EXPECT_EQ(1, g->script.ScriptRun);
    }
}

// Memory rows run from the bottom of the screen upwards, row = 479 - y. Screen row 447 is memory
// row 32, and 31 is memory row 448. Painting towards lower memory rows therefore looks like
// growing downwards.
TEST_F(Effects, HorizontalWipeFillsBandsFromTheirTop) {
    L(LayerNextBackground).rate = 1;
    Start(LayerNextBackground, {0, 0, 0, 32, 0, 0, 255, 0, 0x20, 1});
    UpdateEffect(*g);
    // The first step paints memory rows 32 k for k = 1..15, the top row of each band on screen.
    for (int y : {447, 415, 31}) EXPECT_EQ(255, R().MaskBuffer[PixelOffset(320, y)]) << y;
    // Screen row 448 is memory row 31, one below the multiple of 32 painted first, so it has to
    // wait for the second update.
    EXPECT_EQ(0, R().MaskBuffer[PixelOffset(320, 448)]);
    UpdateEffect(*g);
    EXPECT_EQ(255, R().MaskBuffer[PixelOffset(320, 448)]) << "the band grows downwards";
    EXPECT_EQ(0, R().MaskBuffer[PixelOffset(320, 449)]);
    // One more than the 32 rows of a band, because the first update paints the row just above the
    // lowest band.
    EXPECT_EQ(33, 2 + UpdatesUntilDone());
    EXPECT_EQ(0, L(LayerNextBackground).y);
    EXPECT_EQ(0, L(LayerNextBackground).height);
}

// The third argument is the duration in ms. The shake still runs at exactly 500 ms and ends at
// 501, unlike the timed wait, which ends on its deadline. ScriptRun starts at 1 to show that the
// command halts the script.
TEST_F(Effects, ShakeEndsAfterItsDuration) {
    CommandLine c = Cmd({0, 1, 500});
    g->script.ScriptRun = 1;
    Cmd_SetEffect(*g, c);
    EXPECT_EQ(0x1000000, L(LayerShake).flags);
    EXPECT_EQ(8, L(LayerShake).x);
    EXPECT_EQ(0, g->script.ScriptRun);
    const uint32_t start = g->Now();
    for (int ms : {0, 250, 500}) {
        hp.clock.Set(start + ms);
        // A shake returns 2 on running updates as well, so the return value alone does not tell
        // that an effect has ended; ActiveEffect does.
        EXPECT_EQ(2, UpdateEffect(*g));
        EXPECT_EQ(LayerShake, R().ActiveEffect) << ms;
    }
    hp.clock.Set(start + 501);
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(0, R().ActiveEffect);
    EXPECT_EQ(0, L(LayerShake).flags);
    EXPECT_EQ(1, g->script.ScriptRun);
}

// The wait replaces GameMode while it runs, so the earlier mode has to be kept and put back.
// Starting from ModeMessageB makes a wrong restore visible. The second argument sets ClickCounter,
// which is cleared when the wait ends.
TEST_F(Effects, TimedWaitRestoresTheMode) {
    g->GameMode = ModeMessageB;
    g->script.ScriptRun = 1;
    Cmd_SetWait(*g, Cmd({1000, 2}));
    EXPECT_EQ(ModeTimedWait, g->GameMode);
    EXPECT_EQ(2, g->ui.ClickCounter);
    hp.clock.Advance(999);
    EXPECT_EQ(1, UpdateEffect(*g));
    hp.clock.Advance(1);
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(ModeMessageB, g->GameMode);
    EXPECT_EQ(0, g->ui.ClickCounter);
    EXPECT_EQ(1, g->script.ScriptRun);
}

TEST_F(Effects, MediaWaits) {
    // The timed form ends at its deadline; the sound-line form once the line has gone quiet.
    g->script.ScriptRun = 1;
    Cmd_MovieScript_Wait(*g, Cmd({300}));
    hp.clock.Advance(299);
    EXPECT_EQ(1, UpdateEffect(*g));
    hp.clock.Advance(1);
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(1, g->script.ScriptRun);

    g->script.ScriptRun = 1;
    Cmd_MovieScript_SetWait(*g, Cmd({2, 3}));
    EXPECT_EQ(3, g->ui.ClickCounter);
    // The wait borrows the shake record and keeps the sound line number in its param.
    EXPECT_EQ(2, L(LayerShake).param);
    EXPECT_EQ(2, UpdateEffect(*g));  // nothing plays on line 2
    EXPECT_EQ(0, g->ui.ClickCounter);
    EXPECT_EQ(0, L(LayerShake).flags);
}

// Both pictures are filled with plain greys, 50 for the first and 200 for the second, so a single
// pixel tells which picture covers it.
class Scroll : public Effects {
protected:
    void SetUp() override {
        Fill(R().BackgroundBuffer, 50);
        Fill(R().NextBackgroundBuffer, 200);
    }
    // Starts a scroll on pictures already in the buffers (the command would decode them).
    void StartScroll(int direction, int step, int passes, int nextRate = 0) {
        // The background record is reused for scroll state: srcX or srcY holds the step, height
        // the direction and rate the number of passes, with 0 meaning endless. Even directions are
        // horizontal, odd ones vertical.
        LayerRecord& bg = L(LayerBackground);
        bg = {};
        bg.flags = 0x20000;
        const bool horizontal = direction == 0 || direction == 2;
        bg.srcX = horizontal ? step : 0;
        bg.srcY = horizontal ? 0 : step;
        bg.height = direction;
        bg.rate = passes;
        L(LayerNextBackground).rate = nextRate;
        // EffectStartTime is left alone because a scroll advances by its step at each update and
        // does not look at elapsed time in these checks.
        R().ActiveEffect = LayerBackground;
        g->script.ScriptRun = 0;
    }
};

// Steps of 64 and 48 divide the screen evenly: 640 / 64 and 480 / 48 both give ten updates per
// pass. After five, the pictures meet in the middle, at x 320 or y 240, and the sample points lie
// on either side of it.
TEST_F(Scroll, MovesTheFirstPictureAndEndsOnTheSecond) {
    const uint8_t a = Level(0, 50, 255), b = Level(0, 200, 255);
    struct Case {
        int direction;
        int ax, ay, bx, by;  // a pixel showing each picture after half a pass
    } cases[] = {{0, 100, 10, 500, 10}, {2, 500, 10, 100, 10}, {1, 10, 100, 10, 400}, {3, 10, 400, 10, 100}};
    for (const Case& c : cases) {
        const int step = (c.direction == 0 || c.direction == 2) ? 64 : 48;
        StartScroll(c.direction, step, 1);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(1, UpdateEffect(*g));
        Compose();
        EXPECT_EQ(a, Out(c.ax, c.ay)) << c.direction;
        EXPECT_EQ(b, Out(c.bx, c.by)) << c.direction;
        // Five more to the end of the pass, and the update past it ends the scroll.
        EXPECT_EQ(6, UpdatesUntilDone(100)) << c.direction;
        EXPECT_EQ(200, R().BackgroundBuffer[0]);
        EXPECT_EQ(1, L(LayerBackground).flags);
        EXPECT_EQ(255, L(LayerBackground).level);
        // The finished scroll has copied the second picture over the first, so the first is
        // restored for the next direction.
        Fill(R().BackgroundBuffer, 50);
    }
}

TEST_F(Scroll, EndlessScrollAlternatesAndCannotBeCutShort) {
    StartScroll(0, 320, 0);
    // Three steps of 320 reach 960, which is 320 beyond the 640 of a full pass; the remainder
    // carries over into the next pass.
    for (int i = 0; i < 3; ++i) UpdateEffect(*g);  // x 960 -> a pass: x 320, width 1
    EXPECT_EQ(1, L(LayerBackground).level);
    EXPECT_EQ(1, L(LayerBackground).width);
    Compose();
    EXPECT_EQ(Level(0, 50, 255), Out(500, 10)) << "the first picture comes in behind the second";
    EXPECT_EQ(Level(0, 200, 255), Out(100, 10));
    // The return value 1 says that an effect was active, not that it was finished: the scroll is
    // still running afterwards.
    EXPECT_EQ(1, CompleteEffectNow(*g));
    EXPECT_EQ(LayerBackground, R().ActiveEffect);
    // With a rate for the next background set, a click ends it and that rate stays.
    L(LayerNextBackground).rate = 7;
    CompleteEffectNow(*g);
    EXPECT_EQ(0, R().ActiveEffect);
    EXPECT_EQ(7, L(LayerNextBackground).rate);
    EXPECT_EQ(200, R().BackgroundBuffer[0]);
}

// With step 0 the position never reaches the end of a pass, so a counted scroll would hold the
// script for ever unless the first update ended it.
TEST_F(Scroll, ACountedScrollThatDoesNotMoveEnds) {
    StartScroll(0, 0, 2);
    EXPECT_EQ(1, UpdatesUntilDone(10));
}

// Plain fades and the cross-fade finish inside the call. Wipes, covers and the shake keep their
// flags and stay active, so a caller may not assume that the effect is gone after a return of 1.
TEST_F(Effects, CompleteEffectNowByKind) {
    struct Case {
        int record, flags;
        int level, outFlags;  // the record afterwards
        bool finished;
    } cases[] = {
        {LayerBackground, 0x2, 255, 1, true},
        {LayerBackground, 0x4, 0, 0, true},
        {LayerNextBackground, 0x8, 0, 0, true},
        {LayerNextBackground, 0x10, 255, 0x10, false},  // left to the next update
        {LayerScreenFade, 0x100, 40, 0x100, false},
        {LayerScreenFade, 0x40000000, 40, 0x40000000, false},
        {LayerShake, 0x1000000, 40, 0x1000000, false},
    };
    for (const Case& c : cases) {
        Start(c.record, {0, 0, 32, 32, 0, 0, c.flags == 0x10 ? 255 : 40, 0, c.flags, 2800});
        EXPECT_EQ(1, CompleteEffectNow(*g));
        EXPECT_EQ(c.level, L(c.record).level) << std::hex << c.flags;
        EXPECT_EQ(c.outFlags, L(c.record).flags) << std::hex << c.flags;
        EXPECT_EQ(c.finished ? 0 : c.record, R().ActiveEffect) << std::hex << c.flags;
        EXPECT_EQ(c.finished ? 1 : 0, g->script.ScriptRun) << std::hex << c.flags;
    }
    R().ActiveEffect = 0;
    EXPECT_EQ(0, CompleteEffectNow(*g));
}

// At shift 3 a column takes four updates, so eight updates have painted columns 0 and 1. The
// completing update still paints column 2 before it ends the wipe.
TEST_F(Effects, CompletingAWipeTakesOneMoreUpdate) {
    L(LayerNextBackground).rate = 3;
    Start(LayerNextBackground, {0, 0, 32, 0, 0, 480, 255, 0, 0x10, 3});
    for (int i = 0; i < 8; ++i) UpdateEffect(*g);
    CompleteEffectNow(*g);
    EXPECT_EQ(1, UpdatesUntilDone(1));
    EXPECT_EQ(255, R().MaskBuffer[2 * 3]) << "one more column drawn";
}

// The sixth value, 40, is the number of cells to type. Completing copies it into rate, which
// counts the cells already shown, so the whole text is visible at once.
TEST_F(Effects, CompletingTypingShowsEveryCell) {
    Start(LayerMessageText, {0, 0, 3, 0, int32_t(g->Now()), 40, 255, 0, 0x40, 2});
    CompleteEffectNow(*g);
    EXPECT_EQ(40, L(LayerMessageText).rate);
    EXPECT_EQ(1, L(LayerMessageText).srcX);
    EXPECT_EQ(1, L(LayerMessageText).flags);
    EXPECT_EQ(1, g->script.ScriptRun);
}

// The param value picks the slot. The picture is taken from the next-background buffer and its
// alpha from the mask, so both must be loaded before the change ends. 600 ms at 4500 is past full
// level, yet this kind returns 1 as it ends.
TEST_F(Effects, CharacterChangeCopiesIntoTheTargetSlot) {
    Fill(R().NextBackgroundBuffer, 70);
    Fill(R().MaskBuffer, 255);
    for (int slot : {0, 1}) {
        Start(LayerCharacterChange, {0, 0, 0, 0, 0, 0, 0, slot, 0x80, 4500});
        hp.clock.Advance(600);
        EXPECT_EQ(1, UpdateEffect(*g));
        EXPECT_EQ(70, R().CharacterColour[slot][100]);
        EXPECT_EQ(255, R().CharacterAlpha[slot][100]);
        EXPECT_EQ(0, L(LayerCharacterChange).flags);
    }
}

TEST_F(Effects, QuickenFinishesTransitionsButNotTyping) {
    Start(LayerBackground, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1593});
    QuickenEffect(*g);
    EXPECT_EQ(0, R().ActiveEffect);
    EXPECT_EQ(255, L(LayerBackground).level);

    Start(LayerScreenFade, {0, 0, 0, 0, 0, 0, 0, 0, 0x400000, 2550});
    QuickenEffect(*g);
    EXPECT_EQ(LayerScreenFade, R().ActiveEffect);
    // The clock has not moved since the start, so it is the quickening that makes this update see
    // a complete fade.
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(0, R().ActiveEffect);
    EXPECT_EQ(1, L(LayerScreenFade).flags);

    Start(LayerMessageText, {0, 0, 3, 0, int32_t(g->Now()), 40, 255, 0, 0x40, 0});
    QuickenEffect(*g);
    EXPECT_EQ(LayerMessageText, R().ActiveEffect);
}

// The cover ends in two stages. 1200 ms at 2550 passes full level, which switches to ModeScript
// and turns the record into a fade-out (flags 4) while the script still waits.
TEST_F(Effects, TitleCoverLiftsOnTheNextUpdate) {
    g->GameMode = ModeMenu;
    L(LayerMenu).flags = 1;
    L(LayerCursor).flags = 1;
    Start(LayerScreenFade, {0, 0, 0, 0, 0, 0, 0, 0, 0x100000, 2550});
    hp.clock.Advance(200);
    EXPECT_EQ(1, UpdateEffect(*g));
    hp.clock.Advance(1000);
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(ModeScript, g->GameMode);
    EXPECT_EQ(4, L(LayerScreenFade).flags);
    EXPECT_EQ(0, L(LayerMenu).flags);
    EXPECT_EQ(0, L(LayerCursor).flags);
    EXPECT_EQ(0, g->script.ScriptRun);
    // No time passes before this update, yet it ends the fade-out: the stage does not get a fresh
    // start time, unlike the uncover after loading a game.
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(0, R().ActiveEffect);
    EXPECT_EQ(0, L(LayerScreenFade).flags);
}

// Every field of the character record is given a value and the script is placed at block 140, so
// the reset to block 1, command 0 and cleared layers cannot pass by chance.
TEST_F(Effects, ReturnToTitleResetsTheGame) {
    Fill(R().NextBackgroundBuffer, 33);
    L(LayerCharacter0) = {1, 2, 3, 4, 5, 6, 7, 8, 1, 9};
    g->script.CurrentBlock = 140;
    g->script.CommandCounter = 12;
    g->GameMode = ModeMessage;
    Start(LayerScreenFade, {0, 0, 0, 0, 0, 0, 0, 0, int32_t(0x80000000u), 2550});
    hp.clock.Advance(1100);
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(1, g->script.CurrentBlock);
    EXPECT_EQ(0, g->script.CommandCounter);
    EXPECT_EQ(ModeScript, g->GameMode);
    EXPECT_EQ(0, L(LayerCharacter0).flags);
    EXPECT_EQ(0, L(LayerScreenFade).flags);
    EXPECT_EQ(33, R().BackgroundBuffer[0]);
    EXPECT_EQ(1, g->script.ScriptRun);
}

TEST_F(Effects, LoadingAGameCoversThenUncovers) {
    g->ui.SavedMode = ModeMessageB;
    g->ui.AutoMode = g->ui.SkipMode = 1;
    L(LayerCharacter1).flags = 0x8001;
    Start(LayerScreenFade, {0, 0, 0, 0, 0, 0, 0, 0, 0x40000000, 2550});
    hp.clock.Advance(1100);
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(ModeTransition, g->GameMode);
    EXPECT_EQ(0x400, L(LayerScreenFade).flags);
    EXPECT_EQ(3000, L(LayerScreenFade).rate);
    // The 0x8000 bit is dropped and the visible bit kept, turning 0x8001 into 1.
    EXPECT_EQ(1, L(LayerCharacter1).flags);
    EXPECT_EQ(0, g->ui.AutoMode + g->ui.SkipMode);
    EXPECT_EQ(LayerScreenFade, R().ActiveEffect);
    // The uncover runs from the moment the cover was complete.
    hp.clock.Advance(55);
    EXPECT_EQ(1, UpdateEffect(*g));
    // 55 ms at rate 3000 is 16.5, cut to 16. Had the start time not been renewed, 1155 ms would
    // count and the uncover would be over already.
    EXPECT_EQ(255 - 16, L(LayerScreenFade).level);
    hp.clock.Advance(1000);
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(ModeMessageB, g->GameMode);
    EXPECT_EQ(1, g->script.ScriptRun);
}

// The jump happens under full cover: level and flags stay as they are, so the script resumes at
// block 230 with the screen still hidden.
TEST_F(Effects, CoverThenJump) {
    g->ui.JumpIndex = 230;
    Start(LayerScreenFade, {0, 0, 0, 0, 0, 0, 0, 0, 0x100, 2550});
    hp.clock.Advance(1100);
    EXPECT_EQ(1, UpdateEffect(*g));
    EXPECT_EQ(230, g->script.CurrentBlock);
    EXPECT_EQ(255, L(LayerScreenFade).level);
    EXPECT_EQ(0x100, L(LayerScreenFade).flags);
    EXPECT_EQ(1, g->script.ScriptRun);
}

// The cross-fade ends and the effect is gone, but one click is still owed, so ScriptRun stays 0
// until something else releases it.
TEST_F(Effects, CrossFadeThenClickLeavesTheScriptWaiting) {
    Fill(R().NextBackgroundBuffer, 60);
    Start(LayerNextBackground, {0, 0, 0, 0, 0, 0, 0, 0, 0x800000, 2550});
    hp.clock.Advance(1100);
    EXPECT_EQ(2, UpdateEffect(*g));
    EXPECT_EQ(60, R().BackgroundBuffer[0]);
    EXPECT_EQ(1, g->ui.ClickCounter);
    EXPECT_EQ(0, R().ActiveEffect);
    EXPECT_EQ(0, g->script.ScriptRun);
}

TEST_F(Effects, TextFadeOutRunsAtTheRateKeptInParam) {
    // rate holds the typed cell count while the text shows; the fade's own rate is in param.
    Start(LayerMessageText, {0, 0, 1, 0, 0, 40, 255, 2800, 0x20000000, 40});
    hp.clock.Advance(100);
    EXPECT_EQ(1, UpdateEffect(*g));
    EXPECT_EQ(255 - 27, L(LayerMessageText).level);
    // The 100 ms already advanced are included, because the time is measured from the effect's
    // start.
    EXPECT_EQ(915, RunUntilDone());
    EXPECT_EQ(0, L(LayerMessageText).flags);
    EXPECT_EQ(0, L(LayerMessageText).level);
    EXPECT_EQ(1, g->script.ScriptRun);
}

// The fade runs on character 1 but drives both records: character 0 has no rate of its own and
// follows. 201 ms is used because 200 ms at 4500 is exactly 90 in real numbers and would be cut to
// 89.
TEST_F(Effects, BothCharactersFadeOutTogether) {
    L(LayerCharacter0) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    L(LayerCharacter1) = {0, 0, 0, 0, 0, 0, 255, 0, 0x200, 4500};
    Start(LayerCharacter1, L(LayerCharacter1));
    hp.clock.Advance(201);
    UpdateEffect(*g);
    EXPECT_EQ(255 - 90, L(LayerCharacter0).level);
    EXPECT_EQ(255 - 90, L(LayerCharacter1).level);
    EXPECT_EQ(569, RunUntilDone());
    EXPECT_EQ(0, L(LayerCharacter0).flags);
    EXPECT_EQ(0, L(LayerCharacter1).flags);
}

}  // namespace
