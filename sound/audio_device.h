#pragma once
// The audio device: our own mixer behind whole-sound buffers. Every sound is one SoundBuffer
// holding all of its samples in PcmFormat (mono, 44100 Hz, signed 16-bit little-endian); the
// mixer reads each playing buffer at its play position, applies volume and pan, and writes
// interleaved stereo 16-bit frames for the output (an SDL device, or the headless recorder).
//
// Threads: buffers are created, played and stopped on the main thread; the mixer runs on the
// output's thread; the voice worker writes samples into a playing buffer. The writer publishes
// how far it got with Commit, and the mixer never reads past that mark (it plays silence there,
// as the zeroed memory would), so no byte is read while it is written.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

constexpr int kPcmRate = 44100;
constexpr int kPcmBytesPerSecond = 88200;
constexpr int kPcmBlockAlign = 2;

constexpr int32_t kVolumeMax = 0;        // hundredths of a decibel: full level
constexpr int32_t kVolumeMin = -10000;   // silence
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;

// Below this a buffer cannot be made; above it neither (about 50 minutes of PcmFormat).
constexpr uint32_t kBufferMinBytes = 4;
constexpr uint32_t kBufferMaxBytes = 0x0FFFFFFF;

// raw: music and effects (volume only); decoded: voices and movie lines (volume and pan).
enum class BufferProfile { Raw, Decoded };

// How the mixer sums: 32-bit integers with fixed-point gains, or floats. Both clip to 16 bits.
enum class MixMode { Integer, Float };

class AudioDevice;

struct FreeBytes {
    size_t mapped = 0;  // bytes of a block of its own mapping; 0 for one from the heap
    void operator()(uint8_t* p) const;
};
using SampleBytes = std::unique_ptr<uint8_t[], FreeBytes>;

class SoundBuffer : public std::enable_shared_from_this<SoundBuffer> {
public:
    SoundBuffer(AudioDevice& device, int id, uint32_t bytes, BufferProfile profile,
                SampleBytes data);
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    int Id() const { return id_; }
    uint32_t Size() const { return size_; }
    BufferProfile Profile() const { return profile_; }

    // Refused (false, value kept) outside -10000..0.
    bool SetVolume(int32_t hundredthsOfDb);
    int32_t Volume() const { return volume_.load(std::memory_order_relaxed); }
    // -10000 full left .. 10000 full right; refused on a raw buffer, which has no pan control.
    bool SetPan(int32_t pan);
    int32_t Pan() const { return pan_.load(std::memory_order_relaxed); }

    // Starts from the current play position; a buffer that played once to its end starts over.
    bool Play(bool looping);
    // Keeps the play position.
    void Stop();
    // Stops it for good and tells the device the channel has let go of it.
    void Release();
    bool Playing() const;
    bool Looping() const;
    // Play position in bytes.
    uint32_t Position() const;
    void SetPosition(uint32_t bytes);

    // The whole buffer for writing. Bytes up to the committed mark must not be changed again.
    uint8_t* Lock() { return data_.get(); }
    // The first `bytes` now hold sound the mixer may play.
    void Commit(uint32_t bytes);
    void Unlock(uint32_t bytesWritten) { Commit(bytesWritten); }
    uint32_t Committed() const { return committed_.load(std::memory_order_acquire); }
    // While a writer is still filling the buffer, playback waits at the committed mark instead
    // of running on into what is not written yet, so a slow decode never cuts a voice.
    void SetFilling(bool filling) { filling_.store(filling, std::memory_order_release); }
    bool Filling() const { return filling_.load(std::memory_order_acquire); }
    // Read access for tests and tools (only the committed part is settled).
    const uint8_t* Data() const { return data_.get(); }

private:
    friend class AudioDevice;
    AudioDevice& device_;
    const int id_;
    const uint32_t size_;
    const BufferProfile profile_;
    SampleBytes data_;
    std::atomic<uint32_t> committed_{0};
    std::atomic<bool> filling_{false};
    std::atomic<int32_t> volume_{0};
    std::atomic<int32_t> pan_{0};
    // Guarded by the device's mixer lock.
    bool playing_ = false;
    bool looping_ = false;
    bool released_ = false;
    uint32_t position_ = 0;
};

using SoundBufferPtr = std::shared_ptr<SoundBuffer>;

enum class AudioEventType { Create, Volume, Pan, Play, Stop, Release };

// What the device was asked to do; the headless device keeps these with the clock time.
struct AudioEvent {
    AudioEventType type;
    uint32_t timeMs = 0;
    int buffer = 0;
    int32_t value = 0;  // Create: bytes; Volume, Pan: the new value; Play: 1 when looping
    BufferProfile profile = BufferProfile::Raw;
};

class AudioDevice {
public:
    virtual ~AudioDevice();

    // Starts the output. False when there is no output to be had.
    bool Open();
    // Stops the output; buffers still held stay valid but are no longer heard.
    void Close();
    bool IsOpen() const { return open_; }

    // A zeroed, stopped buffer at full volume and centre pan, or null when the device is closed,
    // the size is outside kBufferMinBytes..kBufferMaxBytes or the memory cannot be had.
    SoundBufferPtr CreateBuffer(uint32_t bytes, BufferProfile profile);

    // Sums every playing buffer into `frames` interleaved stereo frames and moves their play
    // positions on. The output's thread calls it; the headless device lets tests call it.
    void Mix(int16_t* stereoOut, size_t frames);

    void SetMixMode(MixMode m) { mixMode_.store(m, std::memory_order_relaxed); }
    MixMode GetMixMode() const { return mixMode_.load(std::memory_order_relaxed); }

    // Buffers the mixer is playing now.
    size_t PlayingCount();

    // Gain for a volume in hundredths of a decibel (0 at -10000).
    static double GainFor(int32_t hundredthsOfDb);

protected:
    virtual bool OpenOutput() = 0;
    virtual void CloseOutput() = 0;
    virtual void OnEvent(const AudioEvent&) {}

private:
    friend class SoundBuffer;
    void Event(AudioEventType type, const SoundBuffer& b, int32_t value);
    void PlayLocked(SoundBuffer& b);
    void StopLocked(SoundBuffer& b);

    bool open_ = false;
    int nextId_ = 1;
    std::atomic<MixMode> mixMode_{MixMode::Integer};
    std::mutex mixLock_;
    // The playing buffers; the mixer holds them so a buffer let go during a mix stays alive.
    std::vector<SoundBufferPtr> playing_;
    std::vector<int64_t> accumInt_;
    std::vector<float> accumFloat_;
};
