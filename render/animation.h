#pragma once
#include <cstdint>

struct Game;

void SetupCharacterAnimation(Game& g, int slot, int menuScript);
void StartCharacterAnimation(Game& g, int slot, int loop, int frameCount);
void WaitCharacterAnimation(Game& g, int slot);
void LastFrame(Game& g, int slot, int layer);
void CharacterAnimationStep(Game& g, int layer, int slot, uint8_t* colour, uint8_t* alpha);
void LoadMaskAnimation(Game& g, int menuScript, int slot, int lastFrame);
void LoadMaskPicture(Game& g, int image);
void StartMaskAnimation(Game& g, int slot, int mode, int reload);
void StopMaskAnimation(Game& g, int slot);
void MaskAnimationStep(Game& g);
void ClearAnimationSlots(Game& g);
