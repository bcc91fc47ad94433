#pragma once
// Picture buffers, layer records and effect state of the presentation subsystem.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/animation_state.h"
#include "render/coverage_spans.h"
#include "render/option_screen_state.h"

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;
constexpr int kFrameBytes = kScreenW * kScreenH * 3;     // 921600
constexpr int kFrameAlloc = kFrameBytes + 8;             // with the spare bytes
constexpr int kTextPlaneBytes = 245760;                  // one message text plane
constexpr int kSpriteScratchBytes = 640 * 480 * 4 + 8;  // 1228808

// Byte offset of screen pixel (x, y) in a bottom-up FrameBuffer.
constexpr int PixelOffset(int x, int y) { return ((479 - y) * 640 + x) * 3; }

struct LayerRecord {
    int32_t x, y, srcX, srcY, width, height, level, param, flags, rate;
};

enum : int {
    LayerBackground = 1,
    LayerNextBackground = 2,
    LayerCharacter0 = 3,
    LayerCharacter1 = 4,
    LayerMessageWindow = 5,
    LayerMessageText = 6,
    LayerCursor = 7,
    LayerNameWindow = 8,
    LayerMenu = 9,
    LayerScreenFade = 10,
    LayerAnimationBuffer = 11,
    LayerShake = 12,
    LayerModeButton = 13,
    LayerMovieWindow = 14,
    LayerCharacterChange = 15,
    LayerWindowButtons = 16,
    LayerSkipIndicator = 17,
    LayerAnimationWait = 19,
    kLayerCount = 20,
};

struct RenderThread;  // render/renderer.cpp
struct FrameMemo;     // render/renderer.cpp

struct RenderState {
    LayerRecord Layers[kLayerCount] = {};
    int32_t ActiveEffect = 0;
    uint32_t EffectStartTime = 0;

    // Picture buffers: allocated once by StartRenderer (kFrameAlloc bytes each, text planes
    // kTextPlaneBytes), zero-filled, freed by StopRenderer.
    std::vector<uint8_t> ComposeBuffer;
    std::vector<uint8_t> BackgroundBuffer;
    std::vector<uint8_t> NextBackgroundBuffer;
    std::vector<uint8_t> MaskBuffer;
    std::vector<uint8_t> CharacterColour[2];
    std::vector<uint8_t> CharacterAlpha[2];
    std::vector<uint8_t> SystemSheetColour;
    std::vector<uint8_t> SystemSheetAlpha;
    std::vector<uint8_t> TextColour;
    std::vector<uint8_t> TextCoverage;
    std::vector<uint8_t> ThumbnailSheet;
    std::vector<uint8_t> ThumbnailAlpha;
    std::vector<uint8_t> SpriteScratch;

    // Where CharacterAlpha[slot] is 0 or 255, for the character draws. Anything that writes into
    // CharacterAlpha rebuilds or clears it under StateLock: LoadSprite does for whatever it
    // decodes, and a failed load clears it (its callers may fill the buffer themselves afterwards).
    blend::CoverageSpans CharacterSpans[2];
    // The character slot whose CharacterAlpha holds byte `p`, or -1.
    int CharacterAlphaSlot(const uint8_t* p) const {
        const auto at = reinterpret_cast<uintptr_t>(p);
        for (int s = 0; s < 2; ++s) {
            const auto begin = reinterpret_cast<uintptr_t>(CharacterAlpha[s].data());
            if (at >= begin && at - begin < CharacterAlpha[s].size()) return s;
        }
        return -1;
    }

    AnimationState animation;
    OptionScreenState option;

    // Direction of the previous diagonal shake frame (never repeated twice in a row).
    int32_t ShakeDirection = 0;
    // The render thread while it runs (none on a headless platform).
    std::shared_ptr<RenderThread> Thread;
    // What the last presented frame was made from, so an unchanged one is not made again.
    std::shared_ptr<FrameMemo> Memo;
    // Raised by the main thread after anything that may have drawn into the picture buffers.
    std::atomic<uint32_t> ChangeSerial{0};
    // ComposeBuffer is all black: cleared after the frame was presented, and not drawn into since
    // (a saved game's preview composes into it too).
    bool ComposeBufferBlack = true;
};
