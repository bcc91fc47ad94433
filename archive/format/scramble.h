#pragma once
// The position-dependent XOR of the scenario and menu-script archives. It is its own inverse.
#include <cstddef>
#include <cstdint>

namespace odn {

inline uint8_t ScrambleMask(uint64_t position) { return uint8_t(~position); }

// `firstPosition` is the file position of bytes[0], so a file can be handled in pieces.
void DescrambleBytes(uint8_t* bytes, size_t count, uint64_t firstPosition = 0);

}  // namespace odn
