#pragma once
// What a video decoder offers the player. The decoder on FFmpeg's libraries lives in a module of
// its own that is loaded the first time a video is opened: those libraries and the hundred
// others they bring cost some 20 MB of memory in every run, most of which show no video.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    virtual bool Open(const std::filesystem::path& file, std::string& why) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Next(int64_t& ms) = 0;
    virtual bool Convert(uint8_t* dst, int w, int h, int stride) = 0;
    virtual bool Rewind() = 0;
    virtual void TakeAudio(std::vector<int16_t>& out) = 0;
    virtual bool HasAudio() const = 0;
    virtual int64_t DurationMs() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual const char* CodecName() const = 0;
    virtual const std::string& LastError() const = 0;
};

// The module's one entry point: a new decoder, owned by the caller.
using CreateVideoBackendFn = VideoBackend* (*)();
inline constexpr const char* kVideoBackendEntry = "AdvCreateVideoBackend";
inline constexpr const char* kVideoModuleName = "advplayer-video.so";
