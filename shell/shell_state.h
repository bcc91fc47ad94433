#pragma once
// Application shell: window bookkeeping, run state and the names set by the first command.
#include <cstdint>

#include "shell/user_settings.h"

// Height of the band above the picture that holds the menu bar (the system's menu-bar height).
constexpr int kMenuBarHeight = 20;

struct ShellState {
    char WindowClassName[100] = {};
    char VoiceNames[3][200] = {};
    int32_t RunState = 1;
    int32_t CaptionMenuHeight = 0;
    uint8_t PointerInside = 0;
    uint8_t ShellOpenPending = 0;
    uint8_t HasMmx = 1;

    // Reactivation resumes the ticks only after a pause; deactivating again cancels it.
    uint8_t ResumePending = 0;
    uint32_t ResumeAt = 0;
    // Full screen: the menu bar drops down while the pointer is at the top edge.
    uint8_t MenuBarShown = 0;
    uint8_t WindowCreated = 0;
    // The reader's settings.ini with the command line applied over it.
    UserSettings User;
    // --fullscreen (1) or --window (0) wins over the stored screen mode; -1 when neither was given.
    int8_t FullScreenOverride = -1;
    // Main thread only: frame holds of StateLock now taken, and modal loops now open.
    int32_t FrameLockDepth = 0;
    int32_t ModalDepth = 0;
    // Where the pointer was at the previous tick: moving it may light or load a picture.
    int32_t PolledPointerX = -1, PolledPointerY = -1;
};
