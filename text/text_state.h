#pragma once
// Glyph font and message-window state.
#include <cstdint>

struct TextState {
    int32_t FontAscent = 0;
};
