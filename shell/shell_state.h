#pragma once
// Application shell: window bookkeeping, run state and the names set by the first command.
#include <cstdint>

struct ShellState {
    char WindowClassName[100] = {};
    char VoiceNames[3][200] = {};
    int32_t RunState = 1;
    int32_t CaptionMenuHeight = 0;
    uint8_t PointerInside = 0;
    uint8_t ShellOpenPending = 0;
    uint8_t HasMmx = 1;
};
