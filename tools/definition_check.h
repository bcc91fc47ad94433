#pragma once
// Checks of data06 entries the game reads with readers of their own: option scripts must read
// as the option screen reads them, and animation frame keywords must name a frame of the table.
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// `cp932` is one entry as stored. False with a one-line reason.
bool CheckMenuEntry(const std::vector<uint8_t>& cp932, std::string& err);

}  // namespace tool
