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
    events_.push_back(stamped);
}
