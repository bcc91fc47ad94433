/*
 * Drives the renderer one pass at a time on a clock moved by hand and compares what the window
 * received with byte values worked out beforehand. A test paints picture buffers and fills layer
 * records directly, runs RenderOnce or RenderPass, then reads the published count and the shown
 * pixels. Fixture tests that swap in their own clock or window put the platform's own back before
 * the local one goes out of scope. The last test runs a real thread on real time, so there it
 * touches shared pictures under the state lock or the window's mutex.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "render_fixture.h"

namespace {

using Renderer = RenderTest;

TEST_F(Renderer, BuffersAreAllocatedZeroFilledAndFreed) {
    RenderState& r = R();
    for (auto* b : {&r.ComposeBuffer, &r.BackgroundBuffer, &r.NextBackgroundBuffer, &r.MaskBuffer, &r.CharacterColour[0],
                    &r.CharacterAlpha[1], &r.SystemSheetColour, &r.SystemSheetAlpha, &r.ThumbnailSheet, &r.ThumbnailAlpha}) {
        ASSERT_EQ(size_t(kFrameAlloc), b->size());
        EXPECT_EQ(b->end(), std::find_if(b->begin(), b->end(), [](uint8_t v) { return v != 0; }));
    }
    EXPECT_EQ(size_t(kTextPlaneBytes + 8), r.TextCoverage.size());
    EXPECT_EQ(size_t(kSpriteScratchBytes), r.SpriteScratch.size());
    EXPECT_EQ(nullptr, r.Thread) << "a headless platform composes on the caller's thread";
    // The reference r stays valid: stopping empties the buffers but leaves the RenderState inside
    // the game.
    StopRenderer(*g);
    EXPECT_TRUE(r.ComposeBuffer.empty());
    EXPECT_TRUE(r.TextColour.empty());
    RenderOnce(*g);  // nothing to compose into: no crash, nothing published
    EXPECT_EQ(0, hp.window.published);
    // Leaves a started renderer behind, as the fixture's constructor did, because the destructor
    // stops it once more.
    StartRenderer(*g);
}

TEST_F(Renderer, PresentsAndClearsOnlyWhileEnabled) {
    Fill(R().BackgroundBuffer, 100);
    // The values are x, y, srcX, srcY, width, height, level, param, flags and rate: a shown
    // background at level 255 with no fade running.
    L(LayerBackground) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    g->RenderEnabled = 0;
    // The result is the pause in milliseconds before the next pass; while disabled it is 1.
    EXPECT_EQ(1, RenderPass(*g));
    EXPECT_EQ(0, hp.window.published);
    g->RenderEnabled = 1;
    RenderOnce(*g);
    EXPECT_EQ(1, hp.window.published);
    // Level 255 falls one step short of the source because the blend shifts by 8: (100 * 255) >> 8
    // = 99.
    EXPECT_EQ(99, Shown(320, 240));
    EXPECT_EQ(0, R().ComposeBuffer[PixelOffset(320, 240)]) << "cleared after presenting";
}

// An unchanged scene is not composed again; each kind of change is.
TEST_F(Renderer, ComposesOnlyWhatChanged) {
    Fill(R().BackgroundBuffer, 100);
    L(LayerBackground) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    RenderOnce(*g);
    ASSERT_EQ(1, hp.window.published);
    // Pictures are loaded by whoever announces it.
    Fill(R().BackgroundBuffer, 50);
    // New bytes in a buffer do not count as a change by themselves, so whoever writes them must
    // call NoteFrameChange.
    RenderOnce(*g);
    EXPECT_EQ(1, hp.window.published);
    NoteFrameChange(*g);
    RenderOnce(*g);
    EXPECT_EQ(2, hp.window.published);
    EXPECT_EQ(49, Shown(320, 240));
    struct Case {
        const char* what;
        std::function<void()> change;
        bool newFrame;
    };
    // The rows share one game and run in order, each on the state the row before left. "The timer
    // still running" changes nothing itself and gets its frame only because the row above started
    // the timer.
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"time alone", [&] { hp.clock.Advance(500); }, false},
        {"a layer's level", [&] { L(LayerBackground).level = 128; }, true},
        {"the mode", [&] { g->GameMode = ModeMessageB; }, true},
        {"a menu item", [&] { g->ui.MenuItem[3].state = 2; }, true},
        {"a setting", [&] { g->settings.ShadowEnabled = g->settings.ShadowEnabled ? 0 : 1; }, true},
        {"a running choice timer", [&] { g->script.ChoiceTimer.state = 1; }, true},
        {"the timer still running", [] {}, true},
        {"the timer stopped", [&] { g->script.ChoiceTimer.state = 0; }, true},
        {"and then nothing", [] {}, false},
        {"a shake", [&] { L(LayerShake).flags = 0x1000000; }, true},
        {"the shake goes on", [] {}, true},
        {"the shake over", [&] { L(LayerShake).flags = 0; }, true},
    };
    for (const Case& c : cases) {
        const int before = hp.window.published;
        c.change();
        RenderOnce(*g);
        EXPECT_EQ(c.newFrame, hp.window.published > before) << c.what;
    }

    // The click-wait icon needs a frame only when it turns, every 100 ms.
    g->GameMode = ModeMessage;
    L(LayerMessageWindow).flags = 1;
    // The cursor's param holds the time it appeared, so the turns of the icon are counted from
    // now.
    L(LayerCursor) = {0, 0, 0, 0, 24, 24, 255, int32_t(hp.clock.NowMs()), 1, 0};
    RenderOnce(*g);
    int frames = hp.window.published;
    // The steps end at 33, 66 and so on up to 330 ms. The 100 ms marks are first passed at 132,
    // 231 and 330, so just those three passes publish.
    for (int i = 0; i < 10; ++i) {
        hp.clock.Advance(33);
        RenderOnce(*g);
    }
    EXPECT_EQ(frames + 3, hp.window.published) << "330 ms: three turns of the icon";
}

// A clock whose first reading stands for a box opening while the frame is being composed.
class BoxOpensClock : public Clock {
public:
    BoxOpensClock(HeadlessClock& c, std::atomic<int32_t>& enabled) : clock(c), flag(enabled) {}
    uint32_t NowMs() override {
        if (armed) flag = 0, armed = false;
        return clock.NowMs();
    }
    void SleepMs(uint32_t ms) override { clock.SleepMs(ms); }
    HeadlessClock& clock;
    std::atomic<int32_t>& flag;
    bool armed = true;
};

TEST_F(Renderer, AFrameComposedAsABoxOpensIsNeitherShownNorKept) {
    Fill(R().BackgroundBuffer, 100);
    L(LayerBackground) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    BoxOpensClock clock(hp.clock, g->RenderEnabled);
    hp.platform.clock = &clock;
    // The pass starts enabled and loses the flag at its first clock reading, before it would
    // publish.
    RenderPass(*g);
    hp.platform.clock = &hp.clock;
    EXPECT_EQ(0, hp.window.published);
    // The box closed and the background was hidden meanwhile: the next frame is black.
    g->RenderEnabled = 1;
    // If the dropped frame had stayed in the compose buffer, its 99 would show through here, as no
    // layer paints over it.
    L(LayerBackground).flags = 0;
    RenderOnce(*g);
    EXPECT_EQ(1, hp.window.published);
    EXPECT_EQ(0, Shown(320, 240));
}

TEST_F(Renderer, AVideoKeepsItsCornerOfTheWindow) {
    Fill(R().BackgroundBuffer, 100);
    L(LayerBackground) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    RenderOnce(*g);
    Fill(R().BackgroundBuffer, 200);
    g->GameMode = ModeVideo;
    L(LayerMovieWindow).flags = 1;
    RenderOnce(*g);
    // The first frame left 99 everywhere. The second brings 199 only outside columns 0 to 324 of
    // rows 0 to 239, so the pixels on both sides of that edge are read.
    EXPECT_EQ(99, Shown(0, 0));
    EXPECT_EQ(99, Shown(324, 239));
    EXPECT_EQ(199, Shown(325, 0));
    EXPECT_EQ(199, Shown(0, 240));
    L(LayerMovieWindow).flags = 0;  // the video has ended: the whole picture again
    RenderOnce(*g);
    EXPECT_EQ(199, Shown(0, 0));
}

TEST_F(Renderer, TheOptionScreenReplacesTheScene) {
    Fill(R().BackgroundBuffer, 100);
    L(LayerBackground) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    g->GameMode = ModeOptionScreen;
    RenderOnce(*g);
    EXPECT_EQ(1, hp.window.published);
    EXPECT_EQ(0, Shown(320, 240)) << "the scene is not composed under the option screen";
}

// A window whose presentation takes a fixed time on the headless clock.
class SlowWindow : public HeadlessWindow {
public:
    explicit SlowWindow(HeadlessClock& c) : clock(c) {}
    void Publish(const uint8_t* bgr, int x, int y, int w, int h) override {
        // The time passes inside Publish so that the pass measures it and takes it off the pause:
        // 33 - 10 = 23, and 0 rather than -7 for a cost of 40.
        clock.Advance(costMs);
        HeadlessWindow::Publish(bgr, x, y, w, h);
    }
    HeadlessClock& clock;
    uint32_t costMs = 0;
};

TEST_F(Renderer, PacesFramesThirtyThreeMillisecondsApart) {
    SlowWindow window(hp.clock);
    hp.platform.window = &window;
    for (auto [cost, sleep] : {std::pair{0u, 33}, {10u, 23}, {33u, 0}, {40u, 0}}) {
        window.costMs = cost;
        // Without an announced change nothing would be published and the cost would not be
        // charged.
        NoteFrameChange(*g);
        EXPECT_EQ(sleep, RenderPass(*g)) << cost;
    }
    // A turn that finds nothing new composes nothing and keeps the pace.
    window.costMs = 10;
    // A result of 33 instead of 23 shows that Publish was not called.
    EXPECT_EQ(33, RenderPass(*g));
    hp.platform.window = &hp.window;
}

class SteadyClock : public Clock {
public:
    uint32_t NowMs() override {
        // The cut to 32 bits wraps about every 49.7 days; unsigned differences between two
        // readings stay right across the wrap.
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

TEST(RenderThread, ComposesUntilStoppedEvenWithTheLockHeld) {
    HeadlessPlatform hp(std::filesystem::temp_directory_path());
    SteadyClock clock;
    hp.platform.clock = &clock;
    // With headless off, StartRenderer creates a thread, so this and the clock are set before the
    // start.
    hp.platform.headless = false;
    auto g = std::make_unique<Game>(hp.platform);
    ASSERT_TRUE(StartRenderer(*g));
    ASSERT_NE(nullptr, g->render.Thread);
    auto published = [&] {
        std::lock_guard<std::mutex> l(hp.window.mutex);
        return hp.window.published;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(0, published()) << "idle until enabled";
    {
        std::lock_guard<std::recursive_mutex> lock(g->StateLock);
        std::memset(g->render.BackgroundBuffer.data(), 120, kFrameBytes);
        g->render.Layers[LayerBackground] = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    }
    SetRenderEnabled(*g, 1);
    // Polls for at most 200 * 10 ms, two seconds, so a slow machine does not fail the test.
    for (int i = 0; i < 200 && published() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(published(), 1);
    {
        std::lock_guard<std::mutex> l(hp.window.mutex);
        EXPECT_EQ(119, hp.window.picture[1000]);
    }
    // Then a new frame for each change, and none while nothing changes.
    for (int change = 1; change <= 2; ++change) {
        {
            // The lock covers the painting and the announcement together, so no half-painted
            // picture can be composed.
            std::lock_guard<std::recursive_mutex> lock(g->StateLock);
            std::memset(g->render.BackgroundBuffer.data(), 120 + change, kFrameBytes);
            NoteFrameChange(*g);
        }
        for (int i = 0; i < 200 && published() < 1 + change; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // About three more turns of 33 ms fit in here, enough for a surplus frame to show in the
        // count.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(published(), 1 + change);
        // Taken after the last call of published(), which locks the same mutex; std::mutex must
        // not be locked twice by one thread.
        std::lock_guard<std::mutex> l(hp.window.mutex);
        EXPECT_EQ(119 + change, hp.window.picture[1000]);
    }
    // Shutdown stops the renderer while holding the state lock.
    std::lock_guard<std::recursive_mutex> lock(g->StateLock);
    StopRenderer(*g);
    EXPECT_EQ(nullptr, g->render.Thread);
    EXPECT_TRUE(g->render.ComposeBuffer.empty());
}

}  // namespace
