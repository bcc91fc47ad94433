// Picture decoding against copying the bytes it fills, timed in the same run: the synthetic
// backgrounds, then every background and sprite sheet of the demo game, worst entry named.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "archive/archive.h"
#include "archive/format/rle.h"
#include "archive/format/writers.h"
#include "bench/demo_data.h"
#include "platform/headless/headless.h"
#include "render/render.h"
#include "shell/game.h"

namespace {

using bench_timing::MicrosPerCall;

// 640 * 480 is 307200 pixels, the count given to both the encoder and the decoders; at three bytes
// each that is the 921600 bytes of one frame.
constexpr size_t kPixels = 640 * 480;

// Three kinds of background: every pixel different (only literal records), a painted scene of
// smooth bands and flat shapes (runs and literals mixed), and a single colour.
std::vector<uint8_t> Picture(int kind) {
    // Rows are packed with no padding, so pixel (x, y) starts at byte (y * 640 + x) * 3: pixel (2,
    // 1) is at 1926. The encoder is handed the buffer in this layout.
    std::vector<uint8_t> px(kPixels * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint8_t* p = &px[(size_t(y) * 640 + x) * 3];
            if (kind == 0) {
                // The arithmetic wraps modulo 2^32 and the seed is fixed, so each run times the
                // same picture. Only the top bits of the state are used below: >> 29 adds 0 to 7,
                // >> 27 adds 0 to 31.
                seed = seed * 1664525 + 1013904223;
                p[0] = uint8_t(x + (seed >> 29));
                p[1] = uint8_t(y + (seed >> 27));
                p[2] = uint8_t(x ^ y);
            } else if (kind == 1) {
                const bool sky = y < 300;
                // The bounds are exclusive, so the house covers x 201 to 419 and y 181 to 399. It
                // crosses the horizon at y 300, which is why it is tested before the sky in each
                // channel.
                const bool house = x > 200 && x < 420 && y > 180 && y < 400;
                // The sky depends on y alone, so outside the house a whole row is one run: row 150
                // is 205, 163, 138. On the ground this channel steps every 7 pixels and the next
                // one changes faster, which breaks the runs up.
                p[0] = house ? 90 : sky ? uint8_t(255 - y / 3) : uint8_t(40 + (x / 7) % 5);
                p[1] = house ? 60 : sky ? uint8_t(200 - y / 4) : uint8_t(120 + (x * y / 97) % 7);
                p[2] = house ? 160 : sky ? uint8_t(120 + y / 8) : 50;
            } else {
                p[0] = 30, p[1] = 60, p[2] = 90;
            }
        }
    }
    return px;
}

// The yardstick for one frame: a plain memcpy between two buffers that live as long as the
// benchmark. Filling both at construction means their pages are already touched before any timing.
struct Baseline {
    std::vector<uint8_t> src = std::vector<uint8_t>(kFrameBytes, 1), dst = std::vector<uint8_t>(kFrameAlloc);
    void Copy() {
        std::memcpy(dst.data(), src.data(), kFrameBytes);
        // Makes the compiler assume the copied bytes are read, so it cannot drop a memcpy whose
        // result is otherwise unused.
        benchmark::ClobberMemory();
    }
};

void BackgroundDecodeAgainstCopy(benchmark::State& state, int kind) {
    const std::vector<uint8_t> pic = Picture(kind);
    // Encoding happens once, outside the timed loop, so only decoding is measured.
    const std::vector<uint8_t> stream = odn::EncodeRle24(pic.data(), kPixels);
    std::vector<uint8_t> target(kFrameAlloc);
    Baseline copy;
    auto decode = [&] {
        benchmark::DoNotOptimize(odn::DecodeRle24(stream, target.data(), kPixels));
        benchmark::ClobberMemory();
    };
    // One untimed run of each, so that first-use costs such as cold caches do not fall on the
    // first timed round.
    decode(), copy.Copy();
    double decodeUs = 0, copyUs = 0;
    int rounds = 0;
    for (auto _ : state) {
        // Decode and copy are timed back to back in every round, so a change in clock speed or
        // machine load tends to touch both and largely cancels in the ratio.
        decodeUs += MicrosPerCall(decode, 20);
        copyUs += MicrosPerCall([&] { copy.Copy(); }, 20);
        ++rounds;
    }
    state.counters["stream_bytes"] = double(stream.size());
    state.counters["decode_us"] = decodeUs / rounds;
    state.counters["copy_us"] = copyUs / rounds;
    // Both sums cover the same number of rounds, so they can be divided directly without taking
    // the means first.
    state.counters["ratio"] = decodeUs / copyUs;
}

// The whole LoadBackground: open the archive, find the entry, read and decode under the lock.
void LoadBackgroundAgainstCopy(benchmark::State& state) {
    // The process id in the name keeps two benchmark runs at the same time from writing to, or
    // deleting, each other's archive.
    const auto dir = std::filesystem::temp_directory_path() / ("bench_archive_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::vector<uint8_t>> entries;
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> pic = Picture(k);
        entries.push_back(odn::EncodeRle24(pic.data(), kPixels));
    }
    std::vector<uint8_t> archive;
    odn::BuildRelativeArchive(entries, archive);
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before the game below can open it.
    std::ofstream(dir / "Data00.odn", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    auto hp = std::make_unique<HeadlessPlatform>(dir);
    // The game is built on the platform inside hp, so hp has to exist first and must outlive it.
    auto g = std::make_unique<Game>(hp->platform);
    std::vector<uint8_t> target(kFrameAlloc);
    Baseline copy;
    double loadUs = 0, copyUs = 0;
    int rounds = 0;
    for (auto _ : state) {
        loadUs += MicrosPerCall([&] { benchmark::DoNotOptimize(LoadBackground(*g, target.data(), 0)); }, 10);
        copyUs += MicrosPerCall([&] { copy.Copy(); }, 10);
        ++rounds;
    }
    state.counters["load_us"] = loadUs / rounds;
    state.counters["copy_us"] = copyUs / rounds;
    state.counters["ratio"] = loadUs / copyUs;
    // Teardown runs in reverse: the game, then the platform it uses, and only then the directory
    // they were reading from.
    g.reset();
    hp.reset();
    std::filesystem::remove_all(dir);
}


// Per entry: decode time over copy time, both summed over every round. Reports the worst entry
// by name, and the median entry.
struct PerEntry {
    // Both vectors are indexed like the entry list and must already have its size, because Report
    // and the timing loops index them without growing them.
    std::vector<double> decodeUs, copyUs;
    void Report(benchmark::State& state, const std::vector<demo_data::Entry>& entries) {
        std::vector<double> ratio(entries.size());
        size_t worst = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            ratio[i] = decodeUs[i] / copyUs[i];
            // The search starts from entry 0 and a tie keeps the earlier entry. It needs at least
            // one entry, which the callers ensure by returning early on an empty list.
            if (ratio[i] > ratio[worst]) worst = i;
        }
        // Sorting a copy leaves ratio in entry order, so the index in worst still matches the
        // entry's name.
        std::vector<double> sorted = ratio;
        std::sort(sorted.begin(), sorted.end());
        state.counters["entries"] = double(entries.size());
        state.counters["worst_ratio"] = ratio[worst];
        // With an even count this is the upper of the two middle values: for 4 entries, index 2,
        // the third smallest.
        state.counters["median_ratio"] = sorted[sorted.size() / 2];
        state.counters["worst_decode_us"] = decodeUs[worst] / double(state.iterations());
        state.SetLabel("worst " + entries[worst].name);
    }
};

// Every demo background against copying the 921600 bytes of a FrameBuffer.
void DemoBackgroundsAgainstCopy(benchmark::State& state) {
    const std::vector<demo_data::Entry> bgs = demo_data::Backgrounds();
    if (bgs.empty()) return state.SkipWithError("no demo backgrounds (set ADV_DEMO_GAME)");
    std::vector<uint8_t> target(kFrameAlloc);
    Baseline copy;
    // Fills decodeUs and copyUs, in that order, with one zero per background, ready for +=.
    PerEntry t{std::vector<double>(bgs.size()), std::vector<double>(bgs.size())};
    // Every stream is decoded once before timing. One that stops short would look fast for the
    // wrong reason, so it ends the benchmark with its name instead.
    for (const auto& e : bgs)
        if (!odn::DecodeRle24(e.bytes, target.data(), kPixels).complete)
            return state.SkipWithError(("does not decode: " + e.name).c_str());
    for (auto _ : state) {
        for (size_t i = 0; i < bgs.size(); ++i) {
            // Each entry gets its own copy timing right after its decode, so its ratio compares
            // two neighbouring moments rather than a single copy figure shared by all.
            t.decodeUs[i] += MicrosPerCall(
                [&] {
                    benchmark::DoNotOptimize(odn::DecodeRle24(bgs[i].bytes, target.data(), kPixels));
                    benchmark::ClobberMemory();
                },
                5);
            t.copyUs[i] += MicrosPerCall([&] { copy.Copy(); }, 5);
        }
    }
    t.Report(state, bgs);
}

// Every demo sprite sheet against copying the bytes it fills: a colour and a coverage frame.
void DemoSpritesAgainstCopy(benchmark::State& state) {
    const std::vector<demo_data::Entry> sheets = demo_data::Sprites();
    if (sheets.empty()) return state.SkipWithError("no demo sprites (set ADV_DEMO_GAME)");
    std::vector<uint8_t> colour(kFrameAlloc), alpha(kFrameAlloc);
    // A sheet fills two frames, so the copy is twice as long as the background one: 2 * 921600 =
    // 1843200 bytes.
    std::vector<uint8_t> src(2 * size_t(kFrameBytes), 1), dst(2 * size_t(kFrameBytes));
    PerEntry t{std::vector<double>(sheets.size()), std::vector<double>(sheets.size())};
    // The same check as for backgrounds: an incomplete sheet is reported by name before any timing
    // starts.
    for (const auto& e : sheets)
        if (!odn::DecodeRle32(e.bytes, colour.data(), alpha.data(), kPixels).complete)
            return state.SkipWithError(("does not decode: " + e.name).c_str());
    for (auto _ : state) {
        for (size_t i = 0; i < sheets.size(); ++i) {
            t.decodeUs[i] += MicrosPerCall(
                [&] {
                    benchmark::DoNotOptimize(
                        odn::DecodeRle32(sheets[i].bytes, colour.data(), alpha.data(), kPixels));
                    benchmark::ClobberMemory();
                },
                5);
            t.copyUs[i] += MicrosPerCall(
                [&] {
                    std::memcpy(dst.data(), src.data(), dst.size());
                    benchmark::ClobberMemory();
                },
                5);
        }
    }
    t.Report(state, sheets);
}

// LoadBackground on the demo's own Data00.odn, every background, against the 921600-byte copy.
void DemoLoadBackgroundAgainstCopy(benchmark::State& state) {
    const std::vector<demo_data::Entry> bgs = demo_data::Backgrounds();
    if (bgs.empty()) return state.SkipWithError("no demo backgrounds (set ADV_DEMO_GAME)");
    auto hp = std::make_unique<HeadlessPlatform>(demo_data::GameDir());
    auto g = std::make_unique<Game>(hp->platform);
    StartRenderer(*g);
    std::vector<uint8_t> target(kFrameAlloc);
    Baseline copy;
    PerEntry t{std::vector<double>(bgs.size()), std::vector<double>(bgs.size())};
    for (auto _ : state) {
        for (size_t i = 0; i < bgs.size(); ++i) {
            // Asks by the entry's own number, not by its place i in the list, while the time is
            // stored under i so that Report names the right entry.
            t.decodeUs[i] += MicrosPerCall(
                [&] { benchmark::DoNotOptimize(LoadBackground(*g, target.data(), bgs[i].number)); }, 5);
            t.copyUs[i] += MicrosPerCall([&] { copy.Copy(); }, 5);
        }
    }
    t.Report(state, bgs);
    // Pairs with StartRenderer above and runs while the game and its platform still exist; both
    // are destroyed on return, the game first.
    StopRenderer(*g);
}

// The last argument is the kind passed to Picture, and the middle one is the name shown in the
// results.
BENCHMARK_CAPTURE(BackgroundDecodeAgainstCopy, detailed, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BackgroundDecodeAgainstCopy, painted, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BackgroundDecodeAgainstCopy, flat, 2)->Unit(benchmark::kMillisecond);
// The unit sets only the library's own time columns; the counters ending in _us stay in
// microseconds.
BENCHMARK(LoadBackgroundAgainstCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoBackgroundsAgainstCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoSpritesAgainstCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoLoadBackgroundAgainstCopy)->Unit(benchmark::kMillisecond);

}  // namespace
