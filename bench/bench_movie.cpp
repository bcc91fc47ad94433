// A JPEG movie frame through our fast decode against libjpeg-turbo's default decode of the same
// frame to BGR, and a video frame paced, converted and shown against FFmpeg's decoding alone;
// each pair timed in the same run.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/timing.h"
#include "movie/encode/video_encode.h"
#include "movie/format/jpeg_movie_file.h"
#include "movie/jpeg_frame.h"
#include "movie/video_player.h"
#include "movie/video_stream.h"
#include "platform/headless/headless.h"

namespace {

using bench_timing::Micros;
using bench_timing::SteadyClock;

// A picture with the detail of a real frame: gradients, edges and fine texture.
void DrawDetailed(int k, uint8_t* rgb, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rgb + (size_t(y) * w + x) * 3;
            const double t = k * 0.1;
            // The product of sine and cosine lies within -1 to 1, so the value stays between 28
            // and 228 and the conversion to a byte cannot overflow.
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.031 + t) * std::cos(y * 0.017));
            // This sum wraps at 256 on purpose of the byte type, giving hard edges that shift by 3
            // with each frame k.
            p[1] = uint8_t((x ^ y) + k * 3);
            // Squares of 40 pixels alternate between flat 200 and a texture of 40 to 55. At x 50,
            // y 10 the sum 1 + 0 is odd, giving 200; at x 10, y 0, k 0 it is 40 + (70 & 15) = 46.
            p[2] = uint8_t(((x / 40 + y / 40) & 1) ? 200 : 40 + ((x * 7 + y * 13 + k) & 15));
        }
}

// libjpeg-turbo as it comes: default options, BGR out, rows in file order.
bool DecodeDefault(const std::vector<uint8_t>& jpeg, uint8_t* out) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before the decompressor is created, since creation
    // itself reports errors through it. The standard handler exits the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&c, TRUE);
    // Must come after the header is read, which sets the default output format, and before
    // decompression starts, which fixes it.
    c.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
        // output_scanline is advanced by the library as rows are read, so it both places the next
        // row and ends the loop.
        JSAMPROW row = out + size_t(c.output_scanline) * c.output_width * 3;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return true;
}

void JpegFrameFastAgainstDefault(benchmark::State& state) {
    std::vector<uint8_t> rgb(640 * 480 * 3);
    DrawDetailed(0, rgb.data(), 640, 480);
    // The JPEG is made once before the loop, and both decoders read the same bytes.
    const std::vector<uint8_t> jpeg = jpegmovie::EncodeJpeg(rgb.data(), 640, 480, 85);
    std::vector<uint8_t> a(640 * 480 * 3 + 8), b(a.size());
    double fastUs = 0, defaultUs = 0;
    for (auto _ : state) {
        auto t0 = SteadyClock::now();
        benchmark::DoNotOptimize(DecodeJpegFrameFast(jpeg.data(), jpeg.size(), a.data()));
        auto t1 = SteadyClock::now();
        benchmark::DoNotOptimize(DecodeDefault(jpeg, b.data()));
        auto t2 = SteadyClock::now();
        fastUs += Micros(t0, t1);
        defaultUs += Micros(t1, t2);
    }
    const double n = double(state.iterations());
    state.counters["frame_bytes"] = double(jpeg.size());
    state.counters["fast_us"] = fastUs / n;
    state.counters["default_us"] = defaultUs / n;
    // Default over fast, so higher is better: 500 us against 250 us gives 2.0.
    state.counters["speed_vs_default"] = defaultUs / fastUs;  // target >= 1.0
}

void VideoFramePacedAgainstDecode(benchmark::State& state) {
    constexpr int kFrames = 50;
    const auto dir = std::filesystem::temp_directory_path() / ("bench_movie_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "clip.avi";
    VideoEncodeOptions o{"avi", "mpeg4", "", 640, 480, 25, 4000000};
    std::string why;
    // The callback draws frame k on request, so the clip changes from frame to frame. On failure
    // the text in why becomes the skip message.
    if (!EncodeVideo(file, o, kFrames, [](int k, uint8_t* rgb) { DrawDetailed(k, rgb, 640, 480); }, {}, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    // Declared before the player, which is given its clock and window, so the platform is
    // destroyed after it.
    HeadlessPlatform hp(dir);
    VideoPlayer player(hp.clock, &hp.window, nullptr, false);
    double pacedUs = 0, decodeUs = 0;
    int shown = 0, decoded = 0;
    for (auto _ : state) {
        // Every frame of the file through the player: decoded when due, converted to the
        // picture's BGR and shown in the window.
        auto t0 = SteadyClock::now();
        player.Open(file, why);
        player.Run(0, 0, 640, 480, why);
        // Runs 51 steps for 50 frames, one more than the clip needs, so the clock passes the end:
        // 51 * 40 = 2040 ms against 2000 ms.
        for (int k = 1; k < kFrames + 2; ++k) {
            // The clock moves only when told to, so pacing costs no real waiting and the timing
            // holds only work.
            hp.clock.Advance(40);
            player.Step();
        }
        shown += player.FramesShown();
        player.Close();
        auto t1 = SteadyClock::now();
        // A fresh stream is opened and closed inside the timed span, as the player's file is, so
        // both sides carry that cost.
        VideoStream s;
        s.Open(file, why);
        int64_t ms = 0;
        while (s.Next(ms)) ++decoded;
        s.Close();
        auto t2 = SteadyClock::now();
        pacedUs += Micros(t0, t1);
        decodeUs += Micros(t1, t2);
    }
    const double n = double(state.iterations());
    // Reported beside frames_decoded so that a player which skipped frames, and so did less work,
    // can be told from a fast one.
    state.counters["frames_shown"] = double(shown) / n;
    state.counters["frames_decoded"] = double(decoded) / n;
    // Divides by the clip's fixed 50 frames, not by the number actually shown.
    state.counters["paced_us_per_frame"] = pacedUs / n / kFrames;
    state.counters["decode_us_per_frame"] = decodeUs / n / kFrames;
    state.counters["paced_vs_decode"] = pacedUs / decodeUs;  // target <= 1.3
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(JpegFrameFastAgainstDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoFramePacedAgainstDecode)->Unit(benchmark::kMillisecond);
