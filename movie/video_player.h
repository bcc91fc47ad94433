#pragma once
// The one VideoDecoder of both platforms; `threaded` chooses between decoding on a thread of
// its own against the clock (the program) and decoding on the frame update's turn (headless).
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "movie/video_decoder.h"
#include "movie/video_stream.h"

class AudioDevice;
class Clock;
class SoundBuffer;
class Window;

class VideoPlayer : public VideoDecoder {
public:
    VideoPlayer(Clock& clock, Window* window, AudioDevice* audio, bool threaded);
    ~VideoPlayer() override;

    bool Open(const std::filesystem::path& file, std::string& why) override;
    bool Run(int x, int y, int w, int h, std::string& why) override;
    void Rewind() override;
    void SetVolume(int32_t hundredthsOfDb) override;
    void Step() override;
    bool TakeCompletion() override;
    void Close() override;
    bool IsOpen() const override { return stream_.IsOpen(); }
    int FramesShown() const override { return shown_.load(); }

    // The sound buffer the video plays into (tests).
    std::shared_ptr<SoundBuffer> Sound() const { return sound_; }

private:
    // Decodes and shows every frame due by `now`; false once the video has ended. With
    // `waitUntil` set, a frame not due yet leaves its due time there instead.
    bool Pump(uint32_t now, uint32_t* waitUntil);
    void FeedAudio();
    void Show();
    void ThreadMain();
    void StopThread();

    Clock& clock_;
    Window* window_;
    AudioDevice* audio_;
    const bool threaded_;

    VideoStream stream_;
    int x_ = 0, y_ = 0, w_ = 640, h_ = 480;
    std::vector<uint8_t> picture_;
    bool running_ = false;
    bool ended_ = false;
    bool pending_ = false;       // a decoded frame waits for its time
    int64_t pendingMs_ = 0;
    uint32_t start_ = 0;         // clock time of the video's time 0
    std::atomic<bool> completed_{false};
    std::atomic<int> shown_{0};

    std::shared_ptr<SoundBuffer> sound_;
    std::vector<int16_t> samples_;
    uint64_t soundDecoded_ = 0;  // samples decoded since the start or the last rewind
    uint64_t soundWritten_ = 0;  // samples in the buffer
    std::atomic<int32_t> volume_{0};

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool rewind_ = false;
};
