#pragma once
// Menu scripts: the entries of data06.odn that build menu screens (MenuItem and ValueItem),
// describe animation frames and draw lines into the background.
#include <cstddef>
#include <cstdint>
#include <string>

struct Game;

// Applies menu script `script`; outside conditional blocks its frame keywords write into
// animation slot `animationSlot`. False only when data06.odn cannot be read (the game then
// ends). A damaged script builds what was read before the fault; the fault goes to stderr as one
// line naming the script.
bool BuildMenu(Game& g, int script, int animationSlot);

// Applies one script's descrambled text, `size` bytes; the caller holds StateLock. Returns the
// first fault met, empty when there was none.
std::string ApplyMenuScript(Game& g, const uint8_t* text, size_t size, int animationSlot);
