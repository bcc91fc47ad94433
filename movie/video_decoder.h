#pragma once
// The video player behind "LoadMovie" and "StartMovie": opens a file, paces its frames by their
// timestamps into a rectangle of the window, streams its sound into the mixer, rewinds, and
// reports the end once. The program's player decodes on a thread of its own against the real
// clock; the headless one decodes on the frame update's turn against the headless clock, so a
// run shows the same frames every time.
#include <cstdint>
#include <filesystem>
#include <string>

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    // Closes what was open, then opens `file`. False with a one-line reason in `why`.
    virtual bool Open(const std::filesystem::path& file, std::string& why) = 0;
    // Starts playing into the picture rectangle (clipped to the picture; no area: all of it).
    // False, with nothing shown and no completion to come, when not even the first frame
    // decodes.
    virtual bool Run(int x, int y, int w, int h, std::string& why) = 0;
    // Back to the first frame and the first sample.
    virtual void Rewind() = 0;
    virtual void SetVolume(int32_t hundredthsOfDb) = 0;
    // The frame update's turn.
    virtual void Step() {}
    // True once after the last frame was shown.
    virtual bool TakeCompletion() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Frames shown since Run (tests and benchmarks).
    virtual int FramesShown() const = 0;
};
