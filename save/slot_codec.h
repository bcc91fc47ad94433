#pragma once
// Little-endian field writers and readers of the save formats, and the formats' masks.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Game;

constexpr uint8_t kSaveMaskA = 0x5A, kSaveMaskB = 0xA7, kSaveMaskC = 0x3C;
constexpr uint8_t kSystemMaskA = 0x6D, kSystemMaskB = 0x93, kSystemMaskC = 0xC5, kSystemRollingStart = 0x21;

struct ByteWriter {
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void Masked(int32_t v, uint8_t mask) { U8(uint8_t(uint32_t(v) & 0xFF) ^ mask); }
    // Base 255: the quotient, then the remainder.
    void Pair(int32_t v) {
        const uint32_t u = uint32_t(v);
        U8(uint8_t((u / 255) & 0xFF));
        U8(uint8_t(u % 255));
    }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void I32(int32_t v) {
        const uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; ++i) U8(uint8_t(u >> (8 * i)));
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void Bytes(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
};

// Reads past the end give zeros, so a caller that checked the size first never sees them.
struct ByteReader {
    ByteReader(const uint8_t* p, size_t n) : data(p), size(n) {}
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t U8() { return at < size ? data[at++] : (++at, 0); }
    int Masked(uint8_t mask) { return U8() ^ mask; }
    int Pair() {
        const int hi = U8();
        return hi * 255 + U8();
    }
    uint16_t U16() {
        const uint16_t lo = U8();
        return uint16_t(lo | (U8() << 8));
    }
    int32_t I32() {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= uint32_t(U8()) << (8 * i);
        return int32_t(u);
    }
    void Skip(size_t n) { at += n; }
    void Bytes(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = U8();
    }
};

// A slot file's bytes when it exists and passes its checks; a damaged one is told about once.
bool Save_ReadSlotFile(Game& g, int slot, std::vector<uint8_t>& bytes);
// Slot `slot`'s preview (160x120, slot order) into the ThumbnailSheet; null clears it.
void SlotPreview_Store(Game& g, int slot, const uint8_t* preview);
// The preview of `slot` as a top-down RGB picture for the dialog.
void SlotPreview_Get(const Game& g, int slot, uint8_t* rgbTopDown);
