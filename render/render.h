#pragma once
#include <cstdint>

struct Game;

// Blends on byte runs: 0 drawn, -1 no packed-integer support, -2 length not a multiple of 8.
int BlendLevel(uint8_t* dst, const uint8_t* src, int length, int32_t level);
int BlendMasked(uint8_t* dst, const uint8_t* src, const uint8_t* coverage, int length, int32_t level);

bool StartRenderer(Game& g);
void StopRenderer(Game& g);
void SetRenderEnabled(Game& g, int enabled);
// Composes one frame into ComposeBuffer; caller holds StateLock.
void ComposeFrame(Game& g);
void PostEffects(Game& g);
// The render thread's work done once on the calling thread (headless runs).
void RenderOnce(Game& g);

// 0, 1 or 2 (2: stop this frame's update).
int UpdateEffect(Game& g);
int CompleteEffectNow(Game& g);
void QuickenEffect(Game& g);
