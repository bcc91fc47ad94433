/*
 * XORs bytes in place with a mask that drops by one each byte, wrapping below zero.
 */
#include "archive/format/scramble.h"

namespace odn {

void DescrambleBytes(uint8_t* bytes, size_t count, uint64_t firstPosition) {
    uint8_t mask = ScrambleMask(firstPosition);
    for (size_t i = 0; i < count; ++i) bytes[i] ^= mask--;
}

}  // namespace odn
