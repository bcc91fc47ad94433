#pragma once
// The audio device on an SDL2 output: the mixer runs in SDL's audio callback, which asks for
// 44100 Hz stereo 16-bit frames (SDL converts when the hardware wants something else).
// With SDL_AUDIODRIVER=dummy the game plays silently; with no driver at all Open fails.
#include <cstdint>

#include "sound/audio_device.h"

class SdlAudioDevice : public AudioDevice {
public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() override;
    // Holds the output (it plays silence and no buffer moves on) or lets it go on.
    void SetPaused(bool paused);

protected:
    bool OpenOutput() override;
    void CloseOutput() override;

private:
    static void Callback(void* self, uint8_t* stream, int len);
    uint32_t device_ = 0;
    bool initialisedAudio_ = false;
};
