// Compositor and blend speed, each as a ratio against a baseline timed in the same run:
//   compose_vs_copy: composing a busy scene / copying the picture bytes that frame reads.
//   masked_vs_pixman: BlendMasked over a 640x480 run / pixman's masked OVER on the same pictures,
//   on noise and on every sprite sheet of the demo game, for each kernel; the sheets both through
//   their span records, as the compositor draws a character, and as one run of coverage alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "archive/format/rle.h"
#include "bench/demo_data.h"
#include "platform/headless/headless.h"
#include "render/blend.h"
#include "render/coverage_spans.h"
#include "render/render.h"
#include "shell/game.h"

#if ADV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

#if ADV_BLEND_X86
// The picture decoder's AVX-512 form leaves vector registers 16..31 in use (vzeroupper does not
// clear them), and while they are, every SSE instruction without a VEX prefix in this thread runs
// several times slower: the scalar and SSE2 blends and pixman alike. Those forms only run where
// there is no AVX2, and so none of that decoder either; both sides are timed from a clean state.
[[gnu::target("avx512f")]] void ClearHighVectorRegisters() {
    asm volatile(
        "vpxord %%xmm16, %%xmm16, %%xmm16\n\tvpxord %%xmm17, %%xmm17, %%xmm17\n\t"
        "vpxord %%xmm18, %%xmm18, %%xmm18\n\tvpxord %%xmm19, %%xmm19, %%xmm19\n\t"
        "vpxord %%xmm20, %%xmm20, %%xmm20\n\tvpxord %%xmm21, %%xmm21, %%xmm21\n\t"
        "vpxord %%xmm22, %%xmm22, %%xmm22\n\tvpxord %%xmm23, %%xmm23, %%xmm23\n\t"
        "vpxord %%xmm24, %%xmm24, %%xmm24\n\tvpxord %%xmm25, %%xmm25, %%xmm25\n\t"
        "vpxord %%xmm26, %%xmm26, %%xmm26\n\tvpxord %%xmm27, %%xmm27, %%xmm27\n\t"
        "vpxord %%xmm28, %%xmm28, %%xmm28\n\tvpxord %%xmm29, %%xmm29, %%xmm29\n\t"
        "vpxord %%xmm30, %%xmm30, %%xmm30\n\tvpxord %%xmm31, %%xmm31, %%xmm31\n\tvzeroupper" ::
            : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26",
              "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}
void CleanVectorState() {
    if (__builtin_cpu_supports("avx512f")) ClearHighVectorRegisters();
}
#else
void CleanVectorState() {}
#endif

void Noise(std::vector<uint8_t>& b, uint32_t seed) {
    for (auto& v : b) {
        // The state wraps modulo 2^32, and the top byte is taken because the low bits of such a
        // generator repeat after short periods. The same seed gives the same noise in every run.
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
}

// A message scene with many layers on at once, together with a list of what composing it reads.
// The list holds raw pointers into the game's buffers, so those must not be resized while the
// scene is in use.
struct BusyScene {
    HeadlessPlatform hp{std::filesystem::temp_directory_path()};
    std::unique_ptr<Game> g = std::make_unique<Game>(hp.platform);
    // The picture bytes one frame reads, as (source, length) runs.
    std::vector<std::pair<const uint8_t*, size_t>> reads;

    BusyScene() {
        // Started before the buffers and layers are filled, so nothing it sets up can overwrite
        // the scene.
        StartRenderer(*g);
        RenderState& r = g->render;
        uint32_t seed = 1;
        // The eleven buffers get seeds 1 to 11, so no two hold the same picture.
        for (auto* b : {&r.BackgroundBuffer, &r.NextBackgroundBuffer, &r.MaskBuffer, &r.CharacterColour[0],
                        &r.CharacterAlpha[0], &r.CharacterColour[1], &r.CharacterAlpha[1], &r.SystemSheetColour,
                        &r.SystemSheetAlpha, &r.TextColour, &r.TextCoverage})
            Noise(*b, seed++);
        LayerRecord* L = r.Layers;
        g->GameMode = ModeMessage;
        g->settings.ShadowEnabled = 1;
        L[LayerBackground] = {0, 0, 0, 0, 0, 0, 255, 1, 1, 0};
        L[LayerNextBackground] = {0, 0, 0, 0, 0, 0, 128, 2, 1, 0};
        // Both characters span the full 640 by 480, which is why the read list counts whole frames
        // of colour and coverage for each of them.
        L[LayerCharacter0] = {0, 0, 0, 0, 640, 480, 255, 3, 1, 0};
        L[LayerCharacter1] = {0, 0, 0, 0, 640, 480, 200, 4, 1, 0};
        L[LayerMessageWindow] = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
        // The 112 by 24 here and the 120 by 30 of the name window are the strip and plate sizes in
        // the read list below; change them together or the ratio is taken against the wrong byte
        // count.
        L[LayerWindowButtons] = {524, 353, 0, 166, 112, 24, 255, 2, 1, 0};
        L[LayerNameWindow] = {0, 345, 0, 0, 120, 30, 255, 1, 1, 0};
        L[LayerMessageText] = {0, 0, 1, 0, 0, 78, 255, 0, 1, 78};
        L[LayerCursor] = {0, 0, 0, 0, 0, 24, 0, 0, 1, 0};
        L[LayerScreenFade] = {0, 0, 0, 0, 0, 0, 128, 1, 1, 0};
        L[LayerShake] = {8, 100000, 0, 0, 0, 0, 0, 0, 0x1000000, 0};

        auto frame = [&](std::vector<uint8_t>& b) { reads.push_back({b.data(), size_t(kFrameBytes)}); };
        // Lists a run of the given length from the start of the buffer, not from where the layer
        // really reads; only the amount matters to the copy.
        auto rect = [&](std::vector<uint8_t>& b, size_t bytes) { reads.push_back({b.data(), bytes}); };
        frame(r.BackgroundBuffer);
        frame(r.NextBackgroundBuffer);
        for (int s = 0; s < 2; ++s) frame(r.CharacterColour[s]), frame(r.CharacterAlpha[s]);
        // 192000 bytes are 100 full rows of 640 pixels at three bytes each, counted once for
        // colour and once for coverage.
        rect(r.SystemSheetColour, 192000), rect(r.SystemSheetAlpha, 192000);
        const size_t strip = 112 * 24 * 3, plate = 120 * 30 * 3, icon = 24 * 24 * 3;
        // The strip is 8064 bytes, the plate 10800 and the icon 1728, each again taken from both
        // sheets.
        for (size_t n : {strip, plate, icon}) rect(r.SystemSheetColour, n), rect(r.SystemSheetAlpha, n);
        // 78 cells of 21 rows: glyph colour and coverage, shadow colour and coverage.
        const size_t cells = (75 * 24 + 3 * 48) * 21 * 3;
        // One run is (1800 + 144) * 63 = 122472 bytes, so the four runs add 489888.
        for (int i = 0; i < 2; ++i) rect(r.TextColour, cells), rect(r.TextCoverage, cells);
        // The buffer is listed a second time because the screen fade layer reads it as well as the
        // next background layer; a byte read twice counts twice.
        frame(r.NextBackgroundBuffer);
        frame(r.MaskBuffer);
    }
    size_t ReadBytes() const {
        // Adds up to 8287872 bytes for this scene, of which the eight whole frames make 7372800.
        size_t n = 0;
        for (auto& [p, len] : reads) n += len;
        return n;
    }
};

void BM_ComposeBusySceneVsCopy(benchmark::State& state) {
    BusyScene scene;
    Game& g = *scene.g;
    std::vector<uint8_t> sink(scene.ReadBytes());
    double composeNs = 0, copyNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            std::lock_guard<std::recursive_mutex> lock(g.StateLock);
            ComposeFrame(g);
        }
        // The presenter's clear belongs to every frame pass as well.
        std::memset(g.render.ComposeBuffer.data(), 0, kFrameBytes);
        benchmark::DoNotOptimize(g.render.ComposeBuffer.data());
        auto t1 = Clock::now();
        uint8_t* d = sink.data();
        for (auto& [p, len] : scene.reads) {
            std::memcpy(d, p, len);
            d += len;
        }
        benchmark::DoNotOptimize(sink.data());
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        composeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = composeNs / copyNs;
    state.counters["frame_ms"] = composeNs / n / 1e6;
    state.counters["copy_ms"] = copyNs / n / 1e6;
    state.counters["read_MB"] = double(scene.ReadBytes()) / 1e6;
}
BENCHMARK(BM_ComposeBusySceneVsCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#if ADV_HAVE_PIXMAN
void BM_BlendMaskedVsPixmanOver(benchmark::State& state) {
    constexpr int W = 640, H = 480, N = W * H;
    std::vector<uint8_t> src(kFrameBytes), cov(kFrameBytes), dst(kFrameBytes), work(kFrameBytes);
    Noise(src, 7);
    Noise(dst, 8);
    std::vector<uint8_t> alpha(N);
    Noise(alpha, 9);
    for (int i = 0; i < N; ++i) std::memset(&cov[size_t(i) * 3], alpha[i], 3);

    // The same pictures in pixman's fastest layouts: 32-bit pixels and an 8-bit mask.
    std::vector<uint32_t> psrc(N), pdst(N), pwork(N);
    for (int i = 0; i < N; ++i) {
        const uint8_t* s = &src[size_t(i) * 3];
        const uint8_t* d = &dst[size_t(i) * 3];
        psrc[i] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
        pdst[i] = 0xFF000000u | uint32_t(d[2]) << 16 | uint32_t(d[1]) << 8 | d[0];
    }
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, psrc.data(), W * 4);
    pixman_image_t* pm = pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<uint32_t*>(alpha.data()), W);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, pwork.data(), W * 4);

    double oursNs = 0, pixmanNs = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), dst.data(), kFrameBytes);
        std::memcpy(pwork.data(), pdst.data(), size_t(N) * 4);
        auto t0 = Clock::now();
        BlendMasked(work.data(), src.data(), cov.data(), kFrameBytes, 255);
        benchmark::DoNotOptimize(work.data());
        auto t1 = Clock::now();
        pixman_image_composite32(PIXMAN_OP_OVER, ps, pm, pd, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(pwork.data());
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        pixmanNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    pixman_image_unref(ps);
    pixman_image_unref(pm);
    pixman_image_unref(pd);
    const double n = double(state.iterations());
    state.counters["ratio"] = oursNs / pixmanNs;
    state.counters["ours_ms"] = oursNs / n / 1e6;
    state.counters["pixman_ms"] = pixmanNs / n / 1e6;
}
BENCHMARK(BM_BlendMaskedVsPixmanOver)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Every demo sprite sheet blended at full level over a demo background, the whole frame as the
// compositor draws a full-screen character, against pixman's OVER through the same coverage as an
// 8-bit mask. Arg 0: the dispatching entry points; 1 scalar, 2 SSE2, 3 AVX2. Arg 1: 1 through the
// sheet's span record, made when the sheet was decoded as the loader makes it (with arg 0 the
// compositor's own SpriteRect); 0 the coverage alone, the frame as one run.
void BM_BlendMaskedDemoSpritesVsPixman(benchmark::State& state) {
    const blend::MaskedForm* form = nullptr;
    switch (state.range(0)) {
        case 1: form = &blend::kScalarForm; break;
#if ADV_BLEND_X86
        case 2: form = &blend::kSse2Form; break;
        case 3:
            if (!blend::HaveAvx2()) return state.SkipWithError("no AVX2 here");
            form = &blend::kAvx2Form;
            break;
#endif
        default: break;
    }
    const bool record = state.range(1) != 0;
    const auto sheets = demo_data::Sprites();
    const auto bgs = demo_data::Backgrounds();
    if (sheets.empty() || bgs.empty()) return state.SkipWithError("no demo game (set ADV_DEMO_GAME)");
    constexpr int W = 640, H = 480, N = W * H;
    std::vector<uint8_t> dst(kFrameAlloc), work(kFrameAlloc);
    odn::DecodeRle24(bgs[0].bytes, dst.data(), N);
    struct Sheet {
        std::vector<uint8_t> colour = std::vector<uint8_t>(kFrameAlloc), cov = std::vector<uint8_t>(kFrameAlloc),
                             mask = std::vector<uint8_t>(N);
        std::vector<uint32_t> argb = std::vector<uint32_t>(N);
        blend::CoverageSpans spans;
        pixman_image_t *src = nullptr, *msk = nullptr;
    };
    std::vector<Sheet> all(sheets.size());
    for (size_t k = 0; k < sheets.size(); ++k) {
        Sheet& sh = all[k];
        odn::DecodeRle32(sheets[k].bytes, sh.colour.data(), sh.cov.data(), N);
        sh.spans.Build(sh.cov.data());
        for (int i = 0; i < N; ++i) {
            const uint8_t* c = &sh.colour[size_t(i) * 3];
            sh.argb[i] = 0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
            sh.mask[i] = sh.cov[size_t(i) * 3];
        }
        sh.src = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, sh.argb.data(), W * 4);
        sh.msk = pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<uint32_t*>(sh.mask.data()), W);
    }
    std::vector<uint32_t> pdst(N), pwork(N);
    for (int i = 0; i < N; ++i) {
        const uint8_t* d = &dst[size_t(i) * 3];
        pdst[i] = 0xFF000000u | uint32_t(d[2]) << 16 | uint32_t(d[1]) << 8 | d[0];
    }
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, pwork.data(), W * 4);
    CleanVectorState();
    std::vector<double> ours(all.size()), theirs(all.size());
    for (auto _ : state) {
        for (size_t k = 0; k < all.size(); ++k) {
            std::memcpy(work.data(), dst.data(), kFrameBytes);
            std::memcpy(pwork.data(), pdst.data(), size_t(N) * 4);
            const Sheet& sh = all[k];
            auto t0 = Clock::now();
            if (record && form) {
                constexpr size_t row = blend::CoverageSpans::kRowBytes;
                for (size_t y = 0; y < blend::CoverageSpans::kRows; ++y) {
                    if (y + 2 < blend::CoverageSpans::kRows)
                        sh.spans.Prefetch(work.data() + (y + 2) * row, sh.colour.data() + (y + 2) * row,
                                          sh.cov.data() + (y + 2) * row, y + 2, 0, row);
                    sh.spans.Blend(work.data() + y * row, sh.colour.data() + y * row, sh.cov.data() + y * row, y, 0,
                                   row, 255, *form);
                }
            } else if (record) {
                SpriteRect(work.data(), sh.colour.data(), sh.cov.data(), 0, 0, 0, W, H, 255, &sh.spans);
            } else if (form) {
                form->masked(work.data(), sh.colour.data(), sh.cov.data(), kFrameBytes, 255);
            } else {
                BlendMasked(work.data(), sh.colour.data(), sh.cov.data(), kFrameBytes, 255);
            }
            benchmark::DoNotOptimize(work.data());
            benchmark::ClobberMemory();
            auto t1 = Clock::now();
            pixman_image_composite32(PIXMAN_OP_OVER, all[k].src, all[k].msk, pd, 0, 0, 0, 0, 0, 0, W, H);
            benchmark::DoNotOptimize(pwork.data());
            benchmark::ClobberMemory();
            auto t2 = Clock::now();
            ours[k] += std::chrono::duration<double, std::nano>(t1 - t0).count();
            theirs[k] += std::chrono::duration<double, std::nano>(t2 - t1).count();
        }
    }
    for (Sheet& sh : all) pixman_image_unref(sh.src), pixman_image_unref(sh.msk);
    pixman_image_unref(pd);
    size_t worst = 0;
    std::vector<double> ratio(all.size());
    for (size_t k = 0; k < all.size(); ++k) {
        ratio[k] = ours[k] / theirs[k];
        if (ratio[k] > ratio[worst]) worst = k;
    }
    std::vector<double> sorted = ratio;
    std::sort(sorted.begin(), sorted.end());
    state.counters["worst_ratio"] = ratio[worst];
    state.counters["median_ratio"] = sorted[sorted.size() / 2];
    state.counters["worst_ours_ms"] = ours[worst] / double(state.iterations()) / 1e6;
    state.SetLabel(std::string(state.range(0) == 0 ? "dispatch" : state.range(0) == 1 ? "scalar" : state.range(0) == 2 ? "sse2" : "avx2") +
                   (record ? ", span record" : ", one run") + ", worst " + sheets[worst].name);
}
BENCHMARK(BM_BlendMaskedDemoSpritesVsPixman)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond);
#endif

}  // namespace
