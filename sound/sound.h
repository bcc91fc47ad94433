#pragma once
#include <cstdint>

struct Game;

bool AudioDevice_Open(Game& g);
void AudioDevice_Close(Game& g);
bool Sound_Play(Game& g, int kind, int entry);
void Sound_Stop(Game& g, int mask);
void Sound_SetVolume(Game& g, int channel, int level);
void Music_SetRawVolume(Game& g, int32_t hundredthsOfDb);
void Music_Stop(Game& g);
void Music_UpdateFade(Game& g);
void Music_Resume(Game& g);
void Music_Pause(Game& g);
