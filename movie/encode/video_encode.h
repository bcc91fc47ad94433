#pragma once
// Writing short video files through FFmpeg's encoders, for the demo game, tests and benchmarks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct VideoEncodeOptions {
    std::string container = "mpeg";       // muxer name
    std::string videoCodec = "mpeg1video"; // encoder name
    std::string audioCodec = "mp2";        // encoder name; empty for no sound
    int width = 320, height = 240, fps = 25;
    int64_t bitRate = 1500000;
};

// `frames` pictures drawn by `draw` (top-down RGB, width x height) and the mono sound at
// 44100 Hz. False with `why` when an encoder or the muxer refuses.
bool EncodeVideo(const std::filesystem::path& out, const VideoEncodeOptions& o, int frames,
                 const std::function<void(int frame, uint8_t* rgb)>& draw, const std::vector<float>& mono,
                 std::string& why);
