// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "render/animation.h"
#include "shell/game.h"

void SetupCharacterAnimation(Game&, int, int) {}
void StartCharacterAnimation(Game&, int, int, int) {}
void WaitCharacterAnimation(Game&, int) {}
void LastFrame(Game&, int, int) {}
void CharacterAnimationStep(Game&, int, int, uint8_t*, uint8_t*) {}
void LoadMaskAnimation(Game&, int, int, int) {}
void LoadMaskPicture(Game&, int) {}
void StartMaskAnimation(Game&, int, int, int) {}
void StopMaskAnimation(Game&, int) {}
void MaskAnimationStep(Game&) {}
void ClearAnimationSlots(Game&) {}
