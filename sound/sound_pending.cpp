// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "sound/sound.h"
#include "shell/game.h"

bool AudioDevice_Open(Game&) { return false; }
void AudioDevice_Close(Game&) {}
bool Sound_Play(Game&, int, int) { return false; }
void Sound_Stop(Game&, int) {}
void Sound_SetVolume(Game&, int, int) {}
void Music_SetRawVolume(Game&, int32_t) {}
void Music_Stop(Game&) {}
void Music_UpdateFade(Game&) {}
void Music_Resume(Game&) {}
void Music_Pause(Game&) {}
