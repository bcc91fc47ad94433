// A busy frame of the demo game with both characters animated (Shiori's blink, its sprites decoded
// as the frames change) and the lighthouse beam's mask animation running under a cover (a raw frame
// read whenever the beam moves on), against the same frame with the characters and the cover still;
// and the animated frame against copying the picture bytes it reads, the compositor's own goal.
//   animated_vs_still: animated frame / still frame (the animations' cost)
//   animated_vs_copy:  animated frame / copy of the bytes it reads (target <= 2.0)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "bench/timing.h"
#include "archive/archive.h"
#include "bench/demo_data.h"
#include "platform/headless/headless.h"
#include "render/animation.h"
#include "render/render.h"
#include "shell/game.h"

namespace {

using bench_timing::Micros;
using bench_timing::SteadyClock;


// Menu scripts and pictures of the demo game.
constexpr int kBlinkScript = 6, kBlinkFrames = 30;
constexpr int kBeamScript = 7, kBeamFrames = 12;
constexpr int kNightShore = 6, kShiori = 2, kBeamCover = 18, kUiSheet = 1;

struct DemoFrame {
    HeadlessPlatform hp{demo_data::GameDir()};
    std::unique_ptr<Game> g = std::make_unique<Game>(hp.platform);
    std::vector<std::pair<const uint8_t*, size_t>> reads;

    explicit DemoFrame(bool animated) {
        StartRenderer(*g);
        Game& G = *g;
        RenderState& r = G.render;
        LoadBackground(G, r.BackgroundBuffer.data(), kNightShore);
        LoadSprite(G, kUiSheet, r.SystemSheetColour.data(), r.SystemSheetAlpha.data(), kScreenW, kScreenH);
        for (int s = 0; s < 2; ++s) LoadSprite(G, kShiori, r.CharacterColour[s].data(), r.CharacterAlpha[s].data(), kScreenW, kScreenH);
        LoadSprite(G, kBeamCover, r.NextBackgroundBuffer.data(), r.MaskBuffer.data(), kScreenW, kScreenH);
        LayerRecord* L = r.Layers;
        G.GameMode = ModeMessage;
        L[LayerBackground] = {0, 0, 0, 0, 0, 0, 255, kNightShore, 1, 0};
        L[LayerCharacter0] = {40, 0, 0, 0, 280, 480, 255, kShiori, 1, 0};
        L[LayerCharacter1] = {320, 0, 0, 0, 280, 480, 255, kShiori, 1, 0};
        L[LayerMessageWindow] = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
        L[LayerWindowButtons] = {524, 353, 0, 166, 112, 24, 255, 2, 1, 0};
        L[LayerNameWindow] = {0, 345, 0, 0, 120, 30, 255, 1, 1, 0};
        L[LayerScreenFade] = {0, 0, 0, 0, 0, 0, 255, kBeamCover, 1, 0};
        if (animated) {
            for (int s = 0; s < 2; ++s) {
                SetupCharacterAnimation(G, s, kBlinkScript);
                StartCharacterAnimation(G, s, 1, kBlinkFrames);
            }
            LoadMaskAnimation(G, kBeamScript, 0, kBeamFrames);
            StartMaskAnimation(G, 0, 1, 1);
        }
        auto frame = [&](std::vector<uint8_t>& b) { reads.push_back({b.data(), size_t(kFrameBytes)}); };
        auto rect = [&](std::vector<uint8_t>& b, size_t bytes) { reads.push_back({b.data(), bytes}); };
        frame(r.BackgroundBuffer);
        for (int s = 0; s < 2; ++s) {
            rect(r.CharacterColour[s], 280 * 480 * 3);
            rect(r.CharacterAlpha[s], 280 * 480 * 3);
        }
        rect(r.SystemSheetColour, 192000), rect(r.SystemSheetAlpha, 192000);
        const size_t strip = 112 * 24 * 3, plate = 120 * 30 * 3;
        for (size_t n : {strip, plate}) rect(r.SystemSheetColour, n), rect(r.SystemSheetAlpha, n);
        frame(r.NextBackgroundBuffer);
        frame(r.MaskBuffer);
    }

    // One frame update's animation turn and one composed frame, 33 ms after the last.
    void Frame() {
        Game& G = *g;
        hp.clock.Advance(33);
        MaskAnimationStep(G);
        std::lock_guard<std::recursive_mutex> lock(G.StateLock);
        ComposeFrame(G);
    }

    size_t ReadBytes() const {
        size_t n = 0;
        for (auto& [p, len] : reads) n += len;
        return n;
    }
};

void AnimatedFrameAgainstStillAndCopy(benchmark::State& state) {
    if (!std::filesystem::exists(demo_data::GameDir() + "/data05.odn")) {
        state.SkipWithError("the demo game is not built (ADV_DEMO_GAME)");
        return;
    }
    DemoFrame animated(true), still(false);
    // One whole blink first: both characters must pass through every sprite of their table and the
    // beam through its frames, or the figure would say nothing about animations.
    {
        std::set<int32_t> images[2], beams;
        for (int f = 0; f < 2 * kBlinkFrames + 2; ++f) {
            animated.Frame();
            for (int s = 0; s < 2; ++s) images[s].insert(animated.g->render.animation.AnimationTarget[s].image);
            beams.insert(animated.g->render.animation.AnimationSlot[0].frame);
        }
        if (images[0].size() < 3 || images[1].size() < 3 || beams.size() < kBeamFrames) {
            state.SkipWithError("the demo's animations did not run");
            return;
        }
    }
    std::vector<uint8_t> sink(animated.ReadBytes());
    double animatedUs = 0, stillUs = 0, copyUs = 0;
    int decodes = 0, rawFrames = 0;
    bool animatedFirst = true;
    for (auto _ : state) {
        const AnimationState& a = animated.g->render.animation;
        const int32_t images[2] = {a.AnimationTarget[0].image, a.AnimationTarget[1].image};
        const int32_t beam = a.AnimationSlot[0].frame;
        // Each order half the time, so neither frame pays for the other's cache misses.
        auto t0 = SteadyClock::now();
        (animatedFirst ? animated : still).Frame();
        auto t1 = SteadyClock::now();
        (animatedFirst ? still : animated).Frame();
        auto t2 = SteadyClock::now();
        benchmark::DoNotOptimize(animated.g->render.ComposeBuffer.data());
        benchmark::DoNotOptimize(still.g->render.ComposeBuffer.data());
        uint8_t* d = sink.data();
        for (auto& [p, len] : animated.reads) {
            std::memcpy(d, p, len);
            d += len;
        }
        benchmark::DoNotOptimize(sink.data());
        benchmark::ClobberMemory();
        auto t3 = SteadyClock::now();
        animatedUs += Micros(animatedFirst ? t0 : t1, animatedFirst ? t1 : t2);
        stillUs += Micros(animatedFirst ? t1 : t0, animatedFirst ? t2 : t1);
        copyUs += Micros(t2, t3);
        animatedFirst = !animatedFirst;
        decodes += (a.AnimationTarget[0].image != images[0]) + (a.AnimationTarget[1].image != images[1]);
        rawFrames += a.AnimationSlot[0].frame != beam;
    }
    const double n = double(state.iterations());
    state.counters["animated_us"] = animatedUs / n;
    state.counters["still_us"] = stillUs / n;
    state.counters["copy_us"] = copyUs / n;
    state.counters["animated_vs_still"] = animatedUs / stillUs;
    state.counters["animated_vs_copy"] = animatedUs / copyUs;  // target <= 2.0
    state.counters["sprite_decodes_per_frame"] = decodes / n;
    state.counters["raw_frames_per_frame"] = rawFrames / n;
    state.counters["read_MB"] = double(animated.ReadBytes()) / 1e6;
}

}  // namespace

BENCHMARK(AnimatedFrameAgainstStillAndCopy)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
