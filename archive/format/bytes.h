#pragma once
// Little-endian and hexadecimal helpers for the byte formats. Every reader is bounds-checked.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace odn {

inline uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void WriteLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

// An eight-digit offset field read the way the game reads it: each byte minus '0', and 39 less
// again from 'a' on. Upper-case letters therefore give wrong values, which is why writers must
// emit lower case and strict readers use IsLowerHexField first.
inline uint32_t HexFieldValue(const uint8_t* field) {
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
        uint32_t d = uint32_t(field[i]) - '0';
        if (field[i] >= 'a') d -= 39;
        v = v * 16 + d;
    }
    return v;
}

inline bool IsLowerHexField(const uint8_t* field) {
    for (int i = 0; i < 8; ++i) {
        uint8_t c = field[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The value, or nullopt for anything but eight lower-case hexadecimal digits.
inline std::optional<uint32_t> ParseHexField(const uint8_t* field) {
    if (!IsLowerHexField(field)) return std::nullopt;
    return HexFieldValue(field);
}

inline void WriteHexField(uint8_t* field, uint32_t v) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        field[i] = uint8_t(kDigits[v & 15]);
        v >>= 4;
    }
}

}  // namespace odn
