#pragma once
// The in-picture option screen: its elements, background and drag state.
#include <cstdint>
#include <vector>

constexpr int kOptionElements = 128;
constexpr int kOptionHighlight = 127;  // entries 0..126 come from the option script

struct OptionElement {
    int32_t x, y, width, height;
    int32_t onX, onY;        // atlas position shown while the setting is on
    int32_t imageX, imageY;  // atlas position of the hover image, or of the lit notch
    int32_t kind;            // 0 empty
    int32_t value;           // level a volume notch stands for
};

struct OptionScreenState {
    OptionElement OptionElements[kOptionElements] = {};
    // Its own picture: the sprite decoder's scratch is reused by the atlas decode that follows.
    std::vector<uint8_t> OptionBackground;
    int32_t DragChannel = 0;  // 0 none, 1 music, 2 effects, 3..5 voice groups 0..2
    int32_t OptionOpenMode = 0;
    int32_t TestEffect = 0;
    int32_t TestVoice[3] = {};
    uint8_t OptionPending = 0;
    int32_t OptionEntry = 0;
};
