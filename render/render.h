#pragma once
#include <cstdint>

struct Game;
namespace blend {
class CoverageSpans;
}

// The fade rate of a scene command's speed class: 1 slow, 2 normal, any other fast (0 means
// "at once" and is handled by each command before it asks for a rate).
constexpr int32_t SpeedRate(int32_t speed) { return speed == 1 ? 1593 : speed == 2 ? 2800 : 4500; }

// Blends on byte runs: 0 drawn, -1 no packed-integer support, -2 length not a multiple of 8.
int BlendLevel(uint8_t* dst, const uint8_t* src, int length, int32_t level);
int BlendMasked(uint8_t* dst, const uint8_t* src, const uint8_t* coverage, int length, int32_t level);

// Rectangle draws from a 640x480 colour picture through its coverage picture into `dst` (a
// 640x480 frame), all in screen coordinates. A width whose rows are not a multiple of 8 bytes draws
// nothing; rows and columns outside either picture are skipped.
// SheetRect: rows y.. from srcY..; SpriteRect: rows y.. from the top of the sheet (srcY unused);
// ItemRect: height + 1 rows from y - 1, source from sy - 1.
// A valid span record of `alpha` lets SpriteRect pass over its empty and solid parts.
void SheetRect(uint8_t* dst, const uint8_t* colour, const uint8_t* alpha, int x, int y, int srcX, int srcY,
               int width, int height, int32_t level);
void SpriteRect(uint8_t* dst, const uint8_t* colour, const uint8_t* alpha, int x, int y, int srcX, int width,
                int height, int32_t level, const blend::CoverageSpans* spans = nullptr);
void ItemRect(uint8_t* dst, const uint8_t* colour, const uint8_t* alpha, int x, int y, int sx, int sy,
              int width, int height, int32_t level);

bool StartRenderer(Game& g);
void StopRenderer(Game& g);
void SetRenderEnabled(Game& g, int enabled);
// Composes one frame into ComposeBuffer; caller holds StateLock.
void ComposeFrame(Game& g);
void PostEffects(Game& g);
// One turn of the render thread: when RenderEnabled and the frame would differ from the one
// shown, compose under StateLock, present, clear.
// Returns the milliseconds to sleep before the next turn (0 after a frame of 33 ms or more; 1 when
// disabled).
int RenderPass(Game& g);
// The render thread's work done once on the calling thread (headless runs).
void RenderOnce(Game& g);
// Tells the render thread that the picture buffers may have changed (a script command ran, an
// input event or a dialog was handled): the next turn composes even if no record changed.
void NoteFrameChange(Game& g);

// Makes `layer` the active timed effect, starting now, and lets the script wait for it.
void StartTimedEffect(Game& g, int layer);

// 0, 1 or 2 (2: stop this frame's update).
int UpdateEffect(Game& g);
int CompleteEffectNow(Game& g);
void QuickenEffect(Game& g);
// floor((now - EffectStartTime) * rate * 0.0001f), truncated towards zero.
int32_t ElapsedLevel(Game& g, int32_t rate);
