#pragma once
// Save slots and the system data file.
#include <cstdint>

struct SaveState {
    int32_t Reserved = 0;
};
