#pragma once
// The headless audio device: no sound card. It keeps a record of everything asked of it, with
// the clock time, and mixes only when asked, so a test can hear what a player would.
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "sound/audio_device.h"

class HeadlessAudioDevice : public AudioDevice {
public:
    explicit HeadlessAudioDevice(Clock& clock) : clock_(clock) {}
    ~HeadlessAudioDevice() override;

    std::vector<AudioEvent> Events();
    void ClearEvents();
    // `frames` stereo frames of what is playing now (the play positions move on).
    std::vector<int16_t> MixFrames(size_t frames);

    // Makes Open fail, as on a machine with no audio device at all.
    bool failOpen = false;
    // At most this many events are kept; older ones are dropped half at a time and counted.
    size_t eventLimit = size_t(1) << 16;
    size_t droppedEvents = 0;

protected:
    bool OpenOutput() override { return !failOpen; }
    void CloseOutput() override {}
    void OnEvent(const AudioEvent& e) override;

private:
    Clock& clock_;
    std::mutex eventsLock_;
    std::vector<AudioEvent> events_;
};
