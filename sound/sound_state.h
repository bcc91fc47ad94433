#pragma once
// Sound channels and the reader's sound settings.
#include <cstdint>
#include <functional>
#include <memory>

class SoundBuffer;  // sound/audio_device.h
using SoundBufferPtr = std::shared_ptr<SoundBuffer>;
struct SoundDecoding;  // sound/ogg_sound.h: the decoding contexts and the voice worker

constexpr int kVoiceCharacters = 18;

struct SoundSettings {
    uint8_t musicOn = 1;
    uint8_t effectsOn = 1;
    uint8_t voiceOn[kVoiceCharacters] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t musicLevel = 10;   // 0..20
    int32_t effectLevel = 10;  // 0..20
    int32_t voiceLevel[kVoiceCharacters] = {10, 10, 10, 10, 10, 10, 10, 10, 10,
                                            10, 10, 10, 10, 10, 10, 10, 10, 10};
};

struct MusicFadeState {
    int32_t fadeState = 0;     // 0 none, 1 fading, 2 stop at the next frame
    int32_t fadeDuration = 0;  // milliseconds
};

struct SoundState {
    SoundSettings settings;
    int32_t LastVoiceArchive = 0;  // number of the voice archive last used; cleared by ResetGame

    SoundBufferPtr MusicBuffer;
    int32_t CurrentTrack = 0;
    MusicFadeState MusicFade;  // counts from ui.AutoWaitStart
    SoundBufferPtr EffectSlot[3];
    int32_t NextEffectSlot = 0;
    SoundBufferPtr VoiceBuffer;

    // Called whenever Sound_Play starts a sound (also a silent one): its kind, entry and volume
    // in hundredths of a decibel. The headless trace prints these.
    std::function<void(int kind, int entry, int volume)> OnSoundStarted;

    // Created on first use; its destructor stops the voice worker.
    std::shared_ptr<SoundDecoding> decoding;
};
