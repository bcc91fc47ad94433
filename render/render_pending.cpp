// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "render/render.h"
#include "shell/game.h"

int BlendLevel(uint8_t*, const uint8_t*, int, int32_t) { return 0; }
int BlendMasked(uint8_t*, const uint8_t*, const uint8_t*, int, int32_t) { return 0; }
bool StartRenderer(Game&) { return false; }
void StopRenderer(Game&) {}
void SetRenderEnabled(Game&, int) {}
void ComposeFrame(Game&) {}
void PostEffects(Game&) {}
void RenderOnce(Game&) {}
int UpdateEffect(Game&) { return 0; }
int CompleteEffectNow(Game&) { return 0; }
void QuickenEffect(Game&) {}
