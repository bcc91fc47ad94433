#pragma once
// JPEG-frame movies, movie-script sound lines and video.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class SoundBuffer;  // sound/audio_device.h
using SoundBufferPtr = std::shared_ptr<SoundBuffer>;

// Saved raw with the game, so the eleven words keep this order.
struct TempMovieStateRecord {
    int32_t active = 0;         // low byte 0/1
    int32_t block = 0;          // CurrentBlock when "StartTempMovie" ran
    int32_t counter = 0;        // CommandCounter then
    int32_t timedCounter = 0;   // frames counted by the timed form
    int32_t timedLimit = 0;
    int32_t passLimit = 0;      // 0: passes without end
    int32_t passesDone = 0;
    int32_t passFrame = 0;      // frame counter within the pass
    int32_t framesPerPass = 0;
    int32_t scriptPosition = 0; // offset of the movie-script block in ScenarioBuffer
    int32_t returnFrame = 0;
};
static_assert(sizeof(TempMovieStateRecord) == 44);

// Saved raw with the game: byte 0 data-built flag, bytes 48..95 name, int32 at 96 entry.
struct JpegMovieStateRecord {
    uint8_t bytes[100] = {};
    bool DataBuilt() const { return bytes[0] != 0; }
    const char* Name() const { return reinterpret_cast<const char*>(bytes + 48); }
    int32_t Entry() const;
    void SetEntry(int32_t e);
};

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};

struct JpegMovieRecord {
    std::unique_ptr<std::FILE, FileCloser> file;  // kept open between loads
    std::vector<uint32_t> sizes;                   // N + 1 frame sizes
    int32_t lastFrame = 0;                         // N
    uint64_t firstFrame = 0;                       // file position of frame 0
    uint8_t loaded = 0;
    char name[48] = {};
    std::string openName;                          // the name the open file was found by
    std::vector<uint8_t> frameBytes;               // the frame being decoded
    bool frameFaultTold = false;                   // a damaged frame of this load was told of
};

struct MovieLineRecord {
    int32_t entry = 0;
    char name[48] = {};
    int32_t once = 0;  // 0 loops (raw sounds only)
    SoundBufferPtr buffer;
};

constexpr int kMovieLineCount = 5;

struct MovieState {
    char VideoFileName[260] = {};  // cleared by ResetGame
    uint8_t VideoBuilt = 0;        // "LoadMovie" made a player, with or without a video in it
    uint8_t VideoOpened = 0;       // and the file opened

    JpegMovieRecord JpegMovie;
    JpegMovieStateRecord JpegMovieState;
    TempMovieStateRecord TempMovieState;
    MovieLineRecord MovieLine[kMovieLineCount];
};
