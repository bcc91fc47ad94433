/*
 * Plain data with starting values and no behaviour of its own. UiState gathers what changes while
 * reading: input, modes, history, read marks and menu tables. Settings stands apart as a small
 * struct that a dialog can copy, edit and write back.
 */
#pragma once
// Input state, message history, read marks, menu tables and the reader's settings.
#include <cstdint>

#include "ui/menu_state.h"

struct HistoryEntry {
    int32_t nameIndex = 0;
    int32_t voiceEntry = 0;
    int32_t voiceCharacter = 0;
    int32_t voicePan = 0;
    uint8_t colour[3] = {};   // red, green, blue
    // Room for 256 bytes of text and the NUL; a Shift-JIS character can take two of them.
    char text[257] = {};      // Shift-JIS, NUL-terminated
};

struct MenuItemRecord {
    int32_t x, y, width, height, srcX, srcY, hlX, hlY, state, target, varIndex, param;
};

// Twelve 32-bit fields like MenuItemRecord, with position, size, source and state at the same
// offsets.
struct ValueItemRecord {
    int32_t x, y, width, height, srcX, srcY, unused6, unused7, state, value, unused10, initialValue;
};

struct ImageListEntry {
    int32_t image = 0;
    uint8_t byte = 0;
};

// The defaults are also control offsets: TextSpeed 2 marks radio 1127 + 2 = 1129.
struct Settings {
    uint8_t TextSpeed = 2;
    uint8_t ReadTextDisplay = 1;
    uint8_t SkipReadOnly = 1;
    uint8_t AutoSpeed = 1;
    uint8_t WaitForVoice = 1;
    uint8_t SimplifiedEffects = 0;
    uint8_t FullScreen = 0;
    uint8_t ShadowEnabled = 1;
    uint8_t MovieAutoPlay = 0;
    uint8_t MovieMenuAlwaysShown = 0;
};

constexpr int kHistoryEntries = 64;
constexpr int kReadFlagBlocks = 256;  // blocks 100..355
constexpr int kReadFlagBytes = 1024;

struct UiState {
    int32_t PointerX = 0, PointerY = 0;
    uint8_t KeyUpSeen = 0;
    uint8_t KeyReady = 1;
    int32_t EnterRepeat = 4;
    int32_t ChoiceCursor = -1;
    int32_t BacklogIndex = 0;
    int32_t ClickCounter = 0;
    int32_t SavedMode = 0;
    uint8_t AutoMode = 0;
    uint8_t SkipMode = 0;
    int32_t AutoWaitStart = 0;
    int32_t AutoWaitLength = 0;
    int32_t PendingTarget = 0;
    int32_t JumpIndex = 0;
    ImageListEntry ImageList[8];

    // Entry 0 is the one the sound dialog reads to learn whose voice is playing.
    HistoryEntry History[kHistoryEntries];
    // Takes 256 * 1024 = 262144 bytes inside the struct, so a UiState is large for a local
    // variable.
    uint8_t ReadFlags[kReadFlagBlocks][kReadFlagBytes] = {};

    MenuItemRecord MenuItem[48] = {};
    ValueItemRecord ValueItem[48] = {};

    // Menu 105's item states, check marks and labels, read by the menu-bar widget.
    MenuBarModel MenuBar = DefaultMenuBar();
};
