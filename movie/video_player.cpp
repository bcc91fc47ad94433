#include "movie/video_player.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "sound/audio_device.h"

namespace {

constexpr int kPictureW = 640, kPictureH = 480;
// Sound buffers are whole sounds: a file that does not say how long it is gets this much room.
constexpr int64_t kUnknownLengthMs = 60000;
// A frame this late is decoded but not shown, so a slow machine catches up.
constexpr int64_t kDropLateMs = 120;

}  // namespace

VideoPlayer::VideoPlayer(Clock& clock, Window* window, AudioDevice* audio, bool threaded)
    : clock_(clock), window_(window), audio_(audio), threaded_(threaded) {}

VideoPlayer::~VideoPlayer() { Close(); }

bool VideoPlayer::Open(const std::filesystem::path& file, std::string& why) {
    Close();
    return stream_.Open(file, why);
}

bool VideoPlayer::Run(int x, int y, int w, int h, std::string& why) {
    if (!stream_.IsOpen()) {
        why = "no video open";
        return false;
    }
    if (running_) return true;
    // The rectangle clipped to the picture; one with no area stands for the whole picture.
    int l = std::clamp(x, 0, kPictureW), t = std::clamp(y, 0, kPictureH);
    int r = std::clamp(x + std::max(w, 0), 0, kPictureW), b = std::clamp(y + std::max(h, 0), 0, kPictureH);
    if (w <= 0 || h <= 0 || r <= l || b <= t) l = 0, t = 0, r = kPictureW, b = kPictureH;
    x_ = l, y_ = t, w_ = r - l, h_ = b - t;
    if (audio_ && stream_.HasAudio()) {
        const int64_t ms = stream_.DurationMs() > 0 ? stream_.DurationMs() + 1000 : kUnknownLengthMs;
        const uint64_t bytes = std::min<uint64_t>(uint64_t(ms) * 441 / 10 * 2, kBufferMaxBytes) & ~uint64_t(1);
        sound_ = audio_->CreateBuffer(uint32_t(bytes), BufferProfile::Raw);
        if (sound_) {
            sound_->SetVolume(volume_.load());
            sound_->SetFilling(true);
        }
    }
    soundDecoded_ = soundWritten_ = 0;
    ended_ = pending_ = false;
    completed_ = false;
    shown_ = 0;
    running_ = true;
    start_ = clock_.NowMs();
    // The first frame (and the sound before it) is ready before the sound starts.
    Pump(start_, nullptr);
    if (shown_ == 0) {
        // Not one picture: the file is damaged, and no end will be reported either.
        why = stream_.LastError().empty() ? "no picture decodes" : stream_.LastError();
        completed_ = false;
        if (sound_) {
            sound_->Release();
            sound_.reset();
        }
        if (window_) window_->EndVideo();
        running_ = false;
        stream_.Close();
        return false;
    }
    if (sound_) sound_->Play(false);
    if (threaded_) {
        stop_ = rewind_ = false;
        thread_ = std::thread([this] { ThreadMain(); });
    }
    return true;
}

void VideoPlayer::FeedAudio() {
    stream_.TakeAudio(samples_);
    if (samples_.empty()) return;
    const uint64_t first = soundDecoded_;
    soundDecoded_ += samples_.size();
    if (!sound_) return;
    // After a rewind the sound already in the buffer is not written again.
    if (soundDecoded_ <= soundWritten_) return;
    const uint64_t skip = soundWritten_ > first ? soundWritten_ - first : 0;
    const uint64_t capacity = sound_->Size() / 2;
    if (soundWritten_ >= capacity) return;
    const uint64_t n = std::min<uint64_t>(samples_.size() - skip, capacity - soundWritten_);
    std::memcpy(sound_->Lock() + soundWritten_ * 2, samples_.data() + skip, size_t(n) * 2);
    soundWritten_ += n;
    sound_->Commit(uint32_t(soundWritten_ * 2));
}

void VideoPlayer::Show() {
    // Converted straight into the window's picture where it lends one: a frame copied on its
    // way there costs about as much again as converting it.
    int step = 0;
    if (uint8_t* at = window_ ? window_->BeginVideoFrame(x_, y_, w_, h_, step) : nullptr) {
        const bool converted = stream_.Convert(at, w_, h_, step);
        window_->EndVideoFrame();
        if (converted) ++shown_;
        return;
    }
    if (picture_.size() != size_t(w_) * h_ * 3) picture_.assign(size_t(w_) * h_ * 3, 0);
    if (!stream_.Convert(picture_.data(), w_, h_, w_ * 3)) return;
    if (window_) window_->PublishVideo(picture_.data(), x_, y_, w_, h_);
    ++shown_;
}

bool VideoPlayer::Pump(uint32_t now, uint32_t* waitUntil) {
    if (ended_) return false;
    for (;;) {
        if (!pending_) {
            if (!stream_.Next(pendingMs_)) {
                FeedAudio();
                ended_ = true;
                if (sound_) sound_->SetFilling(false);
                completed_ = true;
                return false;
            }
            FeedAudio();
            pending_ = true;
        }
        const int64_t late = int64_t(int32_t(now - start_)) - pendingMs_;
        if (late < 0) {
            if (waitUntil) *waitUntil = start_ + uint32_t(pendingMs_);
            return true;
        }
        pending_ = false;
        // The headless player shows every frame (its clock waits for it); a real one drops
        // frames it is too late for, as long as another one is already due.
        if (!threaded_ || late < kDropLateMs) Show();
        if (threaded_ && waitUntil) {
            *waitUntil = now;
            return true;
        }
    }
}

void VideoPlayer::ThreadMain() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (rewind_) {
            rewind_ = false;
            lock.unlock();
            stream_.Rewind();
            pending_ = ended_ = false;
            start_ = clock_.NowMs();
            lock.lock();
            continue;
        }
        lock.unlock();
        uint32_t wait = clock_.NowMs();
        const bool more = Pump(clock_.NowMs(), &wait);
        lock.lock();
        if (!more) {
            // Ended: wait for a rewind or the end of the player.
            wake_.wait(lock, [this] { return stop_ || rewind_; });
            continue;
        }
        const int32_t ms = int32_t(wait - clock_.NowMs());
        if (ms > 0) wake_.wait_for(lock, std::chrono::milliseconds(std::min(ms, 50)), [this] { return stop_ || rewind_; });
    }
}

void VideoPlayer::Step() {
    if (threaded_ || !running_) return;
    Pump(clock_.NowMs(), nullptr);
}

void VideoPlayer::Rewind() {
    if (!running_) return;
    if (sound_) {
        sound_->SetPosition(0);
        if (!sound_->Playing()) sound_->Play(false);
    }
    if (threaded_) {
        std::lock_guard<std::mutex> lock(mutex_);
        rewind_ = true;
        wake_.notify_all();
        return;
    }
    stream_.Rewind();
    pending_ = ended_ = false;
    start_ = clock_.NowMs();
    Pump(start_, nullptr);
}

void VideoPlayer::SetVolume(int32_t v) {
    volume_ = std::clamp(v, kVolumeMin, kVolumeMax);
    if (sound_) sound_->SetVolume(volume_.load());
}

bool VideoPlayer::TakeCompletion() { return completed_.exchange(false); }

void VideoPlayer::StopThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        wake_.notify_all();
    }
    thread_.join();
}

void VideoPlayer::Close() {
    StopThread();
    if (sound_) {
        sound_->Release();
        sound_.reset();
    }
    if (running_ && window_) window_->EndVideo();
    running_ = false;
    ended_ = pending_ = false;
    completed_ = false;
    shown_ = 0;
    stream_.Close();
}
