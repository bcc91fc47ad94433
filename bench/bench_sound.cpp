// Voice decoding against libvorbisfile's ov_read on the same entry, and the delay from "SetCV"
// to the first queued sample against decoding the whole voice; both timed in the same run, on a
// made-up 10 s voice and on every voice of the demo game.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "archive/format/vorbis_encode.h"
#include "archive/format/writers.h"
#include "bench/demo_data.h"
#include "platform/headless/headless.h"
#include "script/commands.h"
#include "shell/game.h"
#include "sound/audio_device.h"
#include "sound/ogg_decoder.h"
#include "sound/sound.h"

namespace {

using bench_timing::Micros;
using Clock = bench_timing::SteadyClock;

// A voice-like signal (a wandering tone under noise, over a steady offset so that no stretch
// of it is silent), mono 44100 Hz, at the quality voices are usually shipped with.
std::vector<uint8_t> EncodeVoice(double seconds) {
    const int rate = 44100;
    const size_t frames = size_t(seconds * rate);
    std::vector<float> pcm(frames);
    uint32_t seed = 99;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.15;
        pcm[i] = float(0.3 + 0.4 * std::sin(2 * M_PI * (180 + 60 * std::sin(t * 3)) * t) + noise);
    }
    odn::VorbisEncodeOptions o;
    o.serial = 77;
    return odn::EncodeVorbis(pcm.data(), frames, 1, rate, o);
}

struct MemFile {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

size_t MemRead(void* ptr, size_t size, size_t n, void* src) {
    auto* f = static_cast<MemFile*>(src);
    const size_t got = std::min(size * n, f->bytes->size() - f->pos);
    std::memcpy(ptr, f->bytes->data() + f->pos, got);
    f->pos += got;
    return size ? got / size : 0;
}

// The whole entry through ov_read into 16-bit samples; bytes produced.
size_t DecodeWithVorbisfile(const std::vector<uint8_t>& ogg, std::vector<uint8_t>& out) {
    MemFile mf{&ogg};
    OggVorbis_File vf;
    ov_callbacks cb{MemRead, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&mf, &vf, nullptr, 0, cb) != 0) return 0;
    size_t written = 0;
    int section;
    for (;;) {
        const long n = ov_read(&vf, reinterpret_cast<char*>(out.data() + written),
                               int(std::min<size_t>(4096, out.size() - written)), 0, 2, 1, &section);
        if (n <= 0) break;
        written += size_t(n);
    }
    ov_clear(&vf);
    return written;
}

// The whole entry through our decoder, a page a step; bytes produced.
size_t DecodeWithSteps(OggDecodeContext& ctx, const std::vector<uint8_t>& ogg, std::vector<uint8_t>& out) {
    if (OggDecoder_Begin(ctx, ogg.data(), int32_t(ogg.size()), int32_t(out.size())) != 1) return 0;
    while (!OggDecoder_Step(ctx, out.data())) {
    }
    const size_t written = size_t(ctx.written);
    OggDecoder_End(ctx);
    return written;
}

void OggStepAgainstOvRead(benchmark::State& state) {
    const std::vector<uint8_t> ogg = EncodeVoice(10.0);
    std::vector<uint8_t> a(10 * 88200 + 100000), b(a.size());
    auto ctx = std::make_unique<OggDecodeContext>();
    if (DecodeWithSteps(*ctx, ogg, a) != DecodeWithVorbisfile(ogg, b)) state.SkipWithError("decoders disagree on the length");
    double stepUs = 0, ovUs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(DecodeWithSteps(*ctx, ogg, a));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(DecodeWithVorbisfile(ogg, b));
        auto t2 = Clock::now();
        stepUs += Micros(t0, t1);
        ovUs += Micros(t1, t2);
    }
    const double n = double(state.iterations());
    state.counters["entry_bytes"] = double(ogg.size());
    state.counters["step_us"] = stepUs / n;
    state.counters["ov_read_us"] = ovUs / n;
    state.counters["speed_vs_ov_read"] = ovUs / stepUs;  // target >= 0.95
}

// An output that asks for 32 frames at a time without pause, as an eager sound card would, and
// notes when the first sample of a voice reaches it. It rests while a baseline runs.
class EagerOutput {
public:
    explicit EagerOutput(AudioDevice& device) : thread_([this, &device] { Run(device); }) {}
    ~EagerOutput() { Stop(); }
    // Mixing again, and listening for the next sound, after `settleUs` for the thread to wake.
    void Listen(int settleUs) {
        heardNs_ = 0;
        armed_ = true;
        idle_ = false;
        std::this_thread::sleep_for(std::chrono::microseconds(settleUs));
    }
    Clock::time_point WaitHeard() const {
        while (heardNs_.load() == 0) {
        }
        return Clock::time_point(Clock::duration(heardNs_.load()));
    }
    void Rest() {
        armed_ = false;
        idle_ = true;
    }
    void Stop() {
        quit_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run(AudioDevice& device) {
        int16_t out[64];
        while (!quit_.load()) {
            if (idle_.load()) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            device.Mix(out, 32);
            if (!armed_.load()) continue;
            for (int16_t v : out)
                if (v != 0) {
                    heardNs_ = Clock::now().time_since_epoch().count();
                    armed_ = false;
                    break;
                }
        }
    }
    std::atomic<bool> armed_{false}, quit_{false}, idle_{true};
    std::atomic<int64_t> heardNs_{0};
    std::thread thread_;
};

// Cmd_SetCV, and the time from its call to the first of the voice's samples in its buffer for
// the output to take (on this thread: a loaded machine delays another thread's view of it).
Clock::time_point SetCVUntilQueued(Game& g, const CommandLine& setCV) {
    Cmd_SetCV(g, setCV);
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        const auto now = Clock::now();
        {
            std::lock_guard<std::recursive_mutex> lock(g.StateLock);
            if (g.sound.VoiceBuffer && g.sound.VoiceBuffer->Committed() > 0) return now;
        }
        if (now > giveUp) return Clock::time_point{};
    }
}

// "SetCV" of a 10 s voice to its first sample queued (and, for information, heard by an eager
// output), against decoding that voice whole. With the
// voice's decoder context kept from voice to voice as the game keeps it (arg 1; the baseline
// decodes on a kept context too), or made afresh for every voice (arg 0; so is the baseline's).
void SetCVFirstSampleAgainstWholeDecode(benchmark::State& state) {
    const bool kept = state.range(0) == 1;
    const auto dir = std::filesystem::temp_directory_path() / ("bench_sound_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Snd");
    const std::vector<uint8_t> ogg = EncodeVoice(10.0);
    std::vector<uint8_t> whole(10 * 88200 + 100000);
    auto ctx = std::make_unique<OggDecodeContext>();
    const uint32_t pcm = uint32_t(DecodeWithSteps(*ctx, ogg, whole));
    std::vector<odn::SoundEntry> entries{{ogg, pcm}, {ogg, pcm}};
    std::vector<uint8_t> archive;
    odn::BuildSoundArchive(entries, archive);
    std::ofstream(dir / "Snd" / "data00.odn", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

    auto hp = std::make_unique<HeadlessPlatform>(dir);
    auto g = std::make_unique<Game>(hp->platform);
    AudioDevice_Open(*g);
    g->sound.settings.voiceLevel[0] = 20;
    CommandLine setCV;
    setCV.ints[0] = 1;

    EagerOutput output(hp->audio);
    double firstUs = 0, heardUs = 0, wholeUs = 0, worstRun = 0;
    if (kept) {
        // The game's first voice fills the kept context; the runs time the voices after it.
        Cmd_SetCV(*g, setCV);
        Sound_Stop(*g, 1);
    }
    for (auto _ : state) {
        if (!kept) {
            g->sound.decoding.reset();
            ctx = std::make_unique<OggDecodeContext>();
        }
        output.Listen(500);
        const auto t0 = Clock::now();
        const auto t1 = SetCVUntilQueued(*g, setCV);
        const auto heard = output.WaitHeard();
        Sound_Stop(*g, 1);  // waits for the worker, outside the timed part
        output.Rest();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(DecodeWithSteps(*ctx, ogg, whole));
        const auto t3 = Clock::now();
        if (t1 == Clock::time_point{}) {
            state.SkipWithError("nothing queued");
            break;
        }
        firstUs += Micros(t0, t1);
        heardUs += Micros(t0, heard);
        wholeUs += Micros(t2, t3);
        worstRun = std::max(worstRun, Micros(t0, t1) / Micros(t2, t3));
    }
    output.Stop();
    const double n = double(state.iterations());
    state.counters["first_sample_us"] = firstUs / n;
    state.counters["heard_us"] = heardUs / n;
    state.counters["whole_decode_us"] = wholeUs / n;
    state.counters["ratio"] = firstUs / wholeUs;  // target <= 0.03
    state.counters["worst_run_ratio"] = worstRun;  // target <= 0.03 too
    state.SetLabel(kept ? "kept context" : "fresh context");
    AudioDevice_Close(*g);
    g.reset();
    hp.reset();
    std::filesystem::remove_all(dir);
}

// Every demo voice, our decoder against ov_read, with the decoder's context made afresh for
// each voice (arg 0) or kept from voice to voice as the game keeps it (arg 1).
void DemoVoicesStepAgainstOvRead(benchmark::State& state) {
    const auto voices = demo_data::Voices();
    if (voices.empty()) return state.SkipWithError("no demo voices (set ADV_DEMO_GAME)");
    const bool kept = state.range(0) == 1;
    size_t most = 0;
    for (const auto& v : voices) most = std::max<size_t>(most, v.sizeField);
    std::vector<uint8_t> a(most + 100000), b(a.size());
    auto keptCtx = std::make_unique<OggDecodeContext>();
    std::vector<double> ours(voices.size()), theirs(voices.size());
    for (auto _ : state) {
        for (size_t i = 0; i < voices.size(); ++i) {
            auto t0 = Clock::now();
            if (kept) {
                benchmark::DoNotOptimize(DecodeWithSteps(*keptCtx, voices[i].bytes, a));
            } else {
                auto fresh = std::make_unique<OggDecodeContext>();
                benchmark::DoNotOptimize(DecodeWithSteps(*fresh, voices[i].bytes, a));
            }
            auto t1 = Clock::now();
            benchmark::DoNotOptimize(DecodeWithVorbisfile(voices[i].bytes, b));
            auto t2 = Clock::now();
            ours[i] += Micros(t0, t1);
            theirs[i] += Micros(t1, t2);
        }
    }
    size_t worst = 0;
    double sumOurs = 0, sumTheirs = 0;
    for (size_t i = 0; i < voices.size(); ++i) {
        if (theirs[i] / ours[i] < theirs[worst] / ours[worst]) worst = i;
        sumOurs += ours[i], sumTheirs += theirs[i];
    }
    state.counters["voices"] = double(voices.size());
    state.counters["speed_vs_ov_read"] = sumTheirs / sumOurs;  // target >= 0.95
    state.counters["worst_speed_vs_ov_read"] = theirs[worst] / ours[worst];
    state.SetLabel(std::string(kept ? "kept context" : "fresh context") + ", worst " + voices[worst].name);
}

// "SetCV" to the first sample queued against decoding the whole of the same voice, for every
// demo voice of the first three characters, through the game's own archives. Short voices cost
// more than their share: opening the archive and starting the worker do not shrink with them.
void DemoSetCVFirstSampleAgainstWholeDecode(benchmark::State& state) {
    std::vector<demo_data::Entry> voices;
    for (int a = 0; a < 3; ++a)
        for (auto& e : demo_data::Entries("Snd/data0" + std::to_string(a) + ".odn", odn::IndexKind::Sound, 1024)) {
            e.sizeField = uint32_t(a);  // the character whose archive it is
            voices.push_back(std::move(e));
        }
    if (voices.empty()) return state.SkipWithError("no demo voices (set ADV_DEMO_GAME)");
    auto hp = std::make_unique<HeadlessPlatform>(demo_data::GameDir());
    auto g = std::make_unique<Game>(hp->platform);
    AudioDevice_Open(*g);
    for (int c = 0; c < 3; ++c) g->sound.settings.voiceLevel[c] = 20;
    std::vector<uint8_t> whole(4 << 20);
    auto ctx = std::make_unique<OggDecodeContext>();

    EagerOutput output(hp->audio);
    std::vector<double> first(voices.size()), full(voices.size());
    std::vector<double> worstRun(voices.size());
    std::string failed;
    for (auto _ : state) {
        if (!failed.empty()) break;
        for (size_t i = 0; i < voices.size(); ++i) {
            CommandLine setCV;
            setCV.ints[0] = voices[i].number;
            setCV.ints[1] = int32_t(voices[i].sizeField);
            output.Listen(300);
            const auto t0 = Clock::now();
            const auto queued = SetCVUntilQueued(*g, setCV);
            Sound_Stop(*g, 1);
            output.Rest();
            const auto t2 = Clock::now();
            benchmark::DoNotOptimize(DecodeWithSteps(*ctx, voices[i].bytes, whole));
            const auto t3 = Clock::now();
            if (queued == Clock::time_point{}) {
                failed = "nothing queued: " + voices[i].name;
                break;
            }
            const double f = Micros(t0, queued), w = Micros(t2, t3);
            first[i] += f;
            full[i] += w;
            worstRun[i] = std::max(worstRun[i], f / w);
        }
    }
    output.Stop();
    if (!failed.empty()) {
        AudioDevice_Close(*g);
        return state.SkipWithError(failed.c_str());
    }
    size_t worst = 0, worstSingle = 0;
    for (size_t i = 0; i < voices.size(); ++i) {
        if (first[i] / full[i] > first[worst] / full[worst]) worst = i;
        if (worstRun[i] > worstRun[worstSingle]) worstSingle = i;
    }
    const double n = double(state.iterations());
    state.counters["voices"] = double(voices.size());
    state.counters["worst_ratio"] = first[worst] / full[worst];  // target <= 0.03
    state.counters["worst_single_run_ratio"] = worstRun[worstSingle];
    state.counters["worst_first_sample_us"] = first[worst] / n;
    state.counters["worst_whole_decode_us"] = full[worst] / n;
    state.SetLabel("worst " + voices[worst].name + ", worst single run " + voices[worstSingle].name);
    AudioDevice_Close(*g);
    g.reset();
    hp.reset();
}

BENCHMARK(OggStepAgainstOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoVoicesStepAgainstOvRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoSetCVFirstSampleAgainstWholeDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(SetCVFirstSampleAgainstWholeDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
