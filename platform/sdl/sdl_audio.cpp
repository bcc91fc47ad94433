/*
 * Opens an SDL output whose callback has the inherited mixer fill SDL's buffer, and on closing
 * undoes just what was set up here: the audio subsystem is quit only if OpenOutput started it.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

SdlAudioDevice::~SdlAudioDevice() { Close(); }

bool SdlAudioDevice::OpenOutput() {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        initialisedAudio_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kPcmRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;  // about 23 ms a callback
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        if (initialisedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialisedAudio_ = false;
        return false;
    }
    // SDL opens a device paused, so this is what starts the callbacks.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioDevice::SetPaused(bool paused) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudioDevice::CloseOutput() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a callback in progress
        device_ = 0;
    }
    if (initialisedAudio_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialisedAudio_ = false;
    }
}

void SdlAudioDevice::Callback(void* self, uint8_t* stream, int len) {
    auto* d = static_cast<SdlAudioDevice*>(self);
    // A frame is two 16-bit samples, 4 bytes, so a 4096-byte request asks for 1024 frames.
    d->Mix(reinterpret_cast<int16_t*>(stream), size_t(len) / 4);
}
