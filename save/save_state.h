#pragma once
// Save slots, the save and load dialogs and the system data file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

constexpr int kSaveSlots = 14;
constexpr int kSlotFileBytes = 68766;
constexpr int kSystemFileBytes = 32882;
constexpr int kPreviewW = 160, kPreviewH = 120;

// Local date and time as a slot stores it.
struct SlotTime {
    uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};

struct SaveState {
    // Where slots and the system file are written: a directory laid out like the game's (the
    // system file in it, slots under data/). Reads look here first, then in the game directory.
    std::filesystem::path WriteRoot;
    std::vector<std::filesystem::path> ReadRoots;
    // --save-dir; empty for the automatic choice.
    std::filesystem::path SaveDirOption;

    int32_t SlotSelection = 15;
    SlotTime SlotTimes[16];
    uint8_t SlotHasData[kSaveSlots] = {};
    // Damaged slots are told about once per run.
    uint8_t DamageTold[kSaveSlots] = {};

    // The system file's settings and tables as last written, to write again only on a change.
    std::vector<uint8_t> SystemWritten;
    uint32_t SystemCheckedAt = 0;
};
