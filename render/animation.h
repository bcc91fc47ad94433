#pragma once
#include <cstdint>

struct Game;

// Character animations: slots 0 and 1 animate LayerCharacter0 and LayerCharacter1; other slots
// are refused (only those two layers are stepped by the compositor).
//
// A character animation's frame table comes from the same menu script as a mask animation's:
// "SetFrame"(f0..f5, time, frame) gives frame `frame` the rectangle x f0, y f1, srcX f2, srcY f3,
// width f4, height f5, and "SetFile"(file, time, frame) its sprite picture `file`. The first
// frame's time (ms) sets how many 33 ms compose passes each frame is held (at least one).
void SetupCharacterAnimation(Game& g, int slot, int menuScript);
void StartCharacterAnimation(Game& g, int slot, int loop, int frameCount);
void WaitCharacterAnimation(Game& g, int slot);
void LastFrame(Game& g, int slot, int layer);
// Render thread, StateLock held.
void CharacterAnimationStep(Game& g, int layer, int slot, uint8_t* colour, uint8_t* alpha);

// Mask animations: slots 0..4.
void LoadMaskAnimation(Game& g, int menuScript, int slot, int lastFrame);
void LoadMaskPicture(Game& g, int image);
void StartMaskAnimation(Game& g, int slot, int mode, int reload);
void StopMaskAnimation(Game& g, int slot);
// Main thread, once per frame update.
void MaskAnimationStep(Game& g);
void ClearAnimationSlots(Game& g);

// The menu-script reader's frame keywords. Frames outside 0..31 and slots outside 0..4 are ignored.
// "SetFrame": the six values f0..f5 as the script gives them, and the time.
void SetAnimationFrame(Game& g, int slot, int frame, const int32_t f[6], int32_t time);
// "SetFile": picture and time.
void SetAnimationFile(Game& g, int slot, int frame, int32_t picture, int32_t time);

// After a saved game's records (layers, AnimationSlot, CharacterAnimation heads) are read back:
// each mask slot with a positive source rebuilds its frames from that menu script (and marks
// layer 11 started); each character layer with an animation bit gets 0x8000 added to its flags
// and its frame table defined again from the menu script in its param. Counters and positions
// read from the save are kept. A load does the two halves at different steps (the mode's own
// menus are built between them); ReloadAnimations does both.
void ReloadMaskAnimations(Game& g);
void ReloadCharacterAnimations(Game& g);
void ReloadAnimations(Game& g);
