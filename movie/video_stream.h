#pragma once
// One video file on FFmpeg's libraries: demuxing, decoding, conversion to the picture's bottom-up
// BGR and the sound as mono 16-bit 44100 Hz. Reads only the file it was given: the file is read
// through our own I/O and nested resources (playlists, references) are refused.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class VideoStream {
public:
    VideoStream();
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    bool Open(const std::filesystem::path& file, std::string& why);
    void Close();
    bool IsOpen() const;
    // Decodes the next video frame; `ms` is its time from the start. False at the end (or when
    // the file turns out damaged beyond decoding; LastError says why).
    bool Next(int64_t& ms);
    // The frame from Next, scaled into w x h BGR pixels, rows top-down, `stride` bytes from the
    // start of one row to the next (negative when the rows go up in memory).
    bool Convert(uint8_t* dst, int w, int h, int stride);
    bool Rewind();
    // Sound decoded since the last call (mono, 44100 Hz, signed 16-bit).
    void TakeAudio(std::vector<int16_t>& out);
    bool HasAudio() const;
    int64_t DurationMs() const;  // -1 when the file does not say
    int Width() const;
    int Height() const;
    const char* CodecName() const;
    const std::string& LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
