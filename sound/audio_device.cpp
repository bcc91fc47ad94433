/*
 * Keeps the list of playing sound buffers and sums them into stereo output. Play, Stop and Release
 * change a buffer's state and its place in playing_ under the device's mixLock_, which Mix holds
 * for its whole pass. Volume, pan, the filling flag and the committed mark are atomics instead, so
 * setting them never waits for a mix. The device must be open before a buffer can be made or put
 * on the list.
 */
#include "sound/audio_device.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// munmap needs the block's length, so `mapped` serves both as the size and as the sign of which
// allocator made the block.
void FreeBytes::operator()(uint8_t* p) const {
    if (mapped) munmap(p, mapped);
    else std::free(p);
}

namespace {

// Large buffers get pages of their own, which come zeroed and are only touched as the samples
// are written: making a voice's buffer costs no clearing of it, whatever the heap held before
// (the heap's calloc clears reused memory, about a tenth of a millisecond for ten seconds).
constexpr size_t kMappedBytes = 128 * 1024;

SampleBytes ZeroedBytes(size_t bytes) {
    if (bytes >= kMappedBytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, not null. A failed mapping falls back to the heap
        // below.
        if (p != MAP_FAILED) return SampleBytes(static_cast<uint8_t*>(p), FreeBytes{bytes});
    }
    return SampleBytes(static_cast<uint8_t*>(std::calloc(bytes, 1)));
}

}  // namespace

SoundBuffer::SoundBuffer(AudioDevice& device, int id, uint32_t bytes, BufferProfile profile,
                         SampleBytes data)
    : device_(device), id_(id), size_(bytes), profile_(profile), data_(std::move(data)) {}

bool SoundBuffer::SetVolume(int32_t v) {
    if (v > kVolumeMax || v < kVolumeMin) return false;
    volume_.store(v, std::memory_order_relaxed);
    device_.Event(AudioEventType::Volume, *this, v);
    return true;
}

bool SoundBuffer::SetPan(int32_t pan) {
    if (profile_ != BufferProfile::Decoded || pan < kPanLeft || pan > kPanRight) return false;
    pan_.store(pan, std::memory_order_relaxed);
    device_.Event(AudioEventType::Pan, *this, pan);
    return true;
}

bool SoundBuffer::Play(bool looping) {
    {
        std::lock_guard<std::mutex> lock(device_.mixLock_);
        // Tested under the same lock that Release sets it under, so a released buffer cannot get
        // back on the playing list.
        if (released_) return false;
        looping_ = looping;
        device_.PlayLocked(*this);
    }
    // Sent after the lock is dropped: mixLock_ is not recursive, so an OnEvent that called
    // PlayingCount, say, would otherwise deadlock.
    device_.Event(AudioEventType::Play, *this, looping ? 1 : 0);
    return true;
}

void SoundBuffer::Stop() {
    {
        std::lock_guard<std::mutex> lock(device_.mixLock_);
        device_.StopLocked(*this);
    }
    device_.Event(AudioEventType::Stop, *this, 0);
}

void SoundBuffer::Release() {
    {
        std::lock_guard<std::mutex> lock(device_.mixLock_);
        // A second call ends here, so a buffer sends one Release event at most.
        if (released_) return;
        released_ = true;
        device_.StopLocked(*this);
    }
    device_.Event(AudioEventType::Release, *this, 0);
}

bool SoundBuffer::Playing() const {
    std::lock_guard<std::mutex> lock(device_.mixLock_);
    return playing_;
}

bool SoundBuffer::Looping() const {
    std::lock_guard<std::mutex> lock(device_.mixLock_);
    return looping_;
}

uint32_t SoundBuffer::Position() const {
    std::lock_guard<std::mutex> lock(device_.mixLock_);
    return position_;
}

void SoundBuffer::SetPosition(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(device_.mixLock_);
    // Rounds down to a whole 16-bit sample and wraps the end to 0, since Mix computes total - pos
    // unsigned and needs pos below total. With a size of 9, a request for 7 gives 6, and 8 or more
    // gives 0.
    position_ = std::min(bytes, size_) & ~uint32_t(1);
    if (position_ >= (size_ & ~uint32_t(1))) position_ = 0;
}

void SoundBuffer::Commit(uint32_t bytes) {
    bytes = std::min(bytes, size_);
    uint32_t cur = committed_.load(std::memory_order_relaxed);
    // The mark only rises: Commit(2000) after Commit(4000) changes nothing. A failed exchange
    // reloads `cur`, so the test is made afresh. The release order pairs with the acquire in Mix,
    // which makes the samples visible before the mark that covers them.
    while (bytes > cur && !committed_.compare_exchange_weak(cur, bytes, std::memory_order_release)) {
    }
}

AudioDevice::~AudioDevice() = default;

bool AudioDevice::Open() {
    if (open_) return true;
    open_ = OpenOutput();
    return open_;
}

void AudioDevice::Close() {
    if (!open_) return;
    // Called without mixLock_, as Mix takes that lock and an output that waits for a running Mix
    // to end would deadlock.
    CloseOutput();
    open_ = false;
    std::lock_guard<std::mutex> lock(mixLock_);
    for (auto& b : playing_) b->playing_ = false;
    playing_.clear();
}

SoundBufferPtr AudioDevice::CreateBuffer(uint32_t bytes, BufferProfile profile) {
    if (!open_ || bytes < kBufferMinBytes || bytes > kBufferMaxBytes) return nullptr;
    SampleBytes data = ZeroedBytes(bytes);
    if (!data) return nullptr;
    // Must be owned by a shared_ptr, because PlayLocked calls shared_from_this.
    auto b = std::make_shared<SoundBuffer>(*this, nextId_++, bytes, profile, std::move(data));
    Event(AudioEventType::Create, *b, int32_t(bytes));
    return b;
}

void AudioDevice::Event(AudioEventType type, const SoundBuffer& b, int32_t value) {
    AudioEvent e;
    e.type = type;
    e.buffer = b.Id();
    e.value = value;
    e.profile = b.Profile();
    OnEvent(e);
}

void AudioDevice::PlayLocked(SoundBuffer& b) {
    if (!open_) return;
    b.playing_ = true;
    auto self = b.shared_from_this();
    // A buffer already playing isn't added again; listed twice, it would be summed and moved on
    // twice in each Mix.
    if (std::find(playing_.begin(), playing_.end(), self) == playing_.end()) playing_.push_back(self);
}

void AudioDevice::StopLocked(SoundBuffer& b) {
    b.playing_ = false;
    // The caller holds a reference of its own, so dropping the mixer's cannot free `b` here.
    playing_.erase(std::remove_if(playing_.begin(), playing_.end(),
                                  [&](const SoundBufferPtr& p) { return p.get() == &b; }),
                   playing_.end());
}

size_t AudioDevice::PlayingCount() {
    std::lock_guard<std::mutex> lock(mixLock_);
    return size_t(std::count_if(playing_.begin(), playing_.end(),
                                [](const SoundBufferPtr& b) { return b->playing_; }));
}

double AudioDevice::GainFor(int32_t v) {
    if (v <= kVolumeMin) return 0.0;
    if (v >= 0) return 1.0;
    // Hundredths of a decibel over 2000 is dB / 20, the amplitude exponent: -2000 gives 0.1. The
    // formula would still give 0.00001 at kVolumeMin, hence the exact zero above.
    return std::pow(10.0, double(v) / 2000.0);
}

namespace {

struct Gains {
    double left, right;
};

// A pan attenuates the far side only, as the buffers' pan control always has.
Gains GainsFor(int32_t volume, int32_t pan) {
    const double g = AudioDevice::GainFor(volume);
    // A pan of 2000 gives the left side GainFor(-2000), a tenth, and leaves the right at the plain
    // volume gain.
    return {g * AudioDevice::GainFor(-std::max(pan, 0)), g * AudioDevice::GainFor(std::min(pan, 0))};
}

inline int16_t SampleAt(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

inline int16_t Clip(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

void AudioDevice::Mix(int16_t* out, size_t frames) {
    std::lock_guard<std::mutex> lock(mixLock_);
    const bool useFloat = mixMode_.load(std::memory_order_relaxed) == MixMode::Float;
    const size_t n2 = frames * 2;
    // Clears the sums of the last call; the vectors keep their capacity, so calls of the same size
    // allocate nothing more.
    if (useFloat) accumFloat_.assign(n2, 0.0f);
    else accumInt_.assign(n2, 0);

    for (auto& bp : playing_) {
        SoundBuffer& b = *bp;
        if (!b.playing_) continue;
        const Gains gains = GainsFor(b.volume_.load(std::memory_order_relaxed), b.pan_.load(std::memory_order_relaxed));
        // Gains in 16.16 fixed point: 1.0 becomes 65536 and 0.1 becomes 6554.
        const int64_t gl = std::llround(gains.left * 65536.0), gr = std::llround(gains.right * 65536.0);
        const float fl = float(gains.left), fr = float(gains.right);
        const uint32_t total = b.size_ / 2;
        // A looping buffer without samples would never advance `done`, and the loop below would
        // not end.
        if (total == 0) {
            b.playing_ = false;
            continue;
        }
        // Read before the committed mark. A writer that commits its last bytes and then clears the
        // flag is thus seen with its final mark; in the other order, an old mark could pass for
        // the end of the sound and silence be played over written samples.
        const bool filling = b.filling_.load(std::memory_order_acquire);
        const uint32_t committed = b.committed_.load(std::memory_order_acquire) / 2;
        const uint8_t* data = b.data_.get();
        uint32_t pos = b.position_ / 2;
        size_t done = 0;
        while (done < frames && b.playing_) {
            // Stops at the buffer's end so that a loop wraps within one call: with total 1000, pos
            // 900 and 256 frames, it takes 100, then 156 from the start.
            size_t n = std::min<size_t>(frames - done, total - pos);
            if (filling) {
                // Hold at the mark: what is not written yet is played later, not skipped.
                n = pos < committed ? std::min<size_t>(n, committed - pos) : 0;
                // The buffer stays on the list with its position kept, so a later Mix goes on from
                // here once more is committed.
                if (n == 0) break;
            }
            // Past the committed mark the buffer holds nothing yet: silence, but time goes on.
            const size_t audible = pos < committed ? std::min<size_t>(n, committed - pos) : 0;
            const uint8_t* src = data + size_t(pos) * 2;
            if (useFloat) {
                float* o = accumFloat_.data() + done * 2;
                for (size_t i = 0; i < audible; ++i) {
                    const float s = SampleAt(src + i * 2);
                    o[i * 2] += s * fl;
                    o[i * 2 + 1] += s * fr;
                }
            } else {
                // One full-scale sample at full gain already comes to about 2^31, so the sums need
                // 64 bits.
                int64_t* o = accumInt_.data() + done * 2;
                for (size_t i = 0; i < audible; ++i) {
                    const int64_t s = SampleAt(src + i * 2);
                    o[i * 2] += s * gl;
                    o[i * 2 + 1] += s * gr;
                }
            }
            pos += uint32_t(n);
            done += n;
            if (pos >= total) {
                pos = 0;
                // The position is back at 0 by now, so the next Play starts from the beginning.
                if (!b.looping_) b.playing_ = false;
            }
        }
        b.position_ = pos * 2;
    }
    // Done after the loop, as erasing inside it would invalidate the iteration. If the list held
    // the last reference, the buffer is freed here.
    playing_.erase(std::remove_if(playing_.begin(), playing_.end(),
                                  [](const SoundBufferPtr& b) { return !b->playing_; }),
                   playing_.end());

    if (useFloat) {
        for (size_t i = 0; i < n2; ++i) out[i] = Clip(std::lrint(accumFloat_[i]));
    } else {
        // Adding half of 65536 before the shift rounds to the nearest: a sum of 98304 (1.5) gives
        // 2. Clipping waits until all buffers are summed, so loud sounds of opposite sign can
        // still cancel.
        for (size_t i = 0; i < n2; ++i) out[i] = Clip((accumInt_[i] + 32768) >> 16);
    }
}
