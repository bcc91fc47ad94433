#pragma once
// Sound channels and the reader's sound settings.
#include <cstdint>

struct SoundSettings {
    uint8_t musicOn = 1;
    uint8_t effectOn = 1;
    uint8_t voiceOn[18] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t musicLevel = 10;
    uint8_t effectLevel = 10;
    uint8_t voiceLevel[18] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
};

struct SoundState {
    SoundSettings settings;
    int32_t LastVoiceArchive = 0;  // number of the voice archive last used; cleared by ResetGame
};
