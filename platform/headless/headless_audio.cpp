#include "platform/headless/headless_audio.h"

HeadlessAudioDevice::~HeadlessAudioDevice() { Close(); }

std::vector<AudioEvent> HeadlessAudioDevice::Events() {
    std::lock_guard<std::mutex> lock(eventsLock_);
    return events_;
}

void HeadlessAudioDevice::ClearEvents() {
    std::lock_guard<std::mutex> lock(eventsLock_);
    events_.clear();
}

std::vector<int16_t> HeadlessAudioDevice::MixFrames(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    Mix(out.data(), frames);
    return out;
}

void HeadlessAudioDevice::OnEvent(const AudioEvent& e) {
    AudioEvent stamped = e;
    stamped.timeMs = clock_.NowMs();
    std::lock_guard<std::mutex> lock(eventsLock_);
    // A long run keeps only the newest events, so its memory stays flat; tests look at far fewer.
    if (events_.size() >= eventLimit) {
        const size_t drop = events_.size() - eventLimit / 2;
        events_.erase(events_.begin(), events_.begin() + long(drop));
        droppedEvents += drop;
    }
    events_.push_back(stamped);
}
