#pragma once
// Character animations (frame tables stepped by the compositor) and mask animations (raw frames
// replacing MaskBuffer on the main thread). The records keep the field order of a saved game.
#include <cstdint>
#include <vector>

constexpr int kCharacterAnimations = 3;
constexpr int kCharacterFrames = 64;
constexpr int kAnimationSlots = 5;
constexpr int kAnimationFrames = 32;

// 28 bytes in a saved game.
struct CharacterFrame {
    int16_t unused;
    int16_t image;  // sprite picture number
    int32_t x, y, srcX, srcY, width, height;
};

struct CharacterAnimationRecord {
    int32_t tick;           // compose passes since the last frame change
    int32_t frameCount;
    int32_t ticksPerFrame;  // compose passes a frame is held
    int32_t spare;
    CharacterFrame frames[kCharacterFrames];
};

struct AnimationTargetRecord {
    uint8_t* colour = nullptr;
    uint8_t* alpha = nullptr;
    int32_t image = -1;      // picture now in colour/alpha; -1 when unknown
    int32_t definition = 0;  // menu script of the frame table
};

// 36 bytes: six values the definition writes and nothing plays, then the duration and picture.
struct AnimationFrame {
    int32_t u1, u2, u3, u4, u5, u6;
    int32_t duration;  // ms
    int32_t spare;
    int32_t picture;   // raw frame number
};

// 1176 bytes in a saved game.
struct AnimationSlotRecord {
    int32_t frame;
    int32_t lastChange;  // ms of the last frame change, or of loading
    int32_t source;      // menu script the frames came from
    int32_t state;       // 0 idle; 1, 2, 4, 8, 0x100 ... 0x1000
    int32_t pause;       // random pause, or the fixed pause after a play-once run
    int32_t lastFrame;
    AnimationFrame frames[kAnimationFrames];
};

struct AnimationState {
    CharacterAnimationRecord CharacterAnimation[kCharacterAnimations] = {};
    AnimationTargetRecord AnimationTarget[kCharacterAnimations] = {};
    AnimationSlotRecord AnimationSlot[kAnimationSlots] = {};
    // A raw frame is read here before it replaces MaskBuffer, so the file is read unlocked.
    std::vector<uint8_t> FrameScratch;
};
