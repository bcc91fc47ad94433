#pragma once
// Building archives of every kind from their entries. Offsets are written as eight lower-case
// hexadecimal digits; each index entry's name field holds "data%.4d" with its number.
#include <cstdint>
#include <string>
#include <vector>

namespace odn {

using Bytes = std::vector<uint8_t>;

// Index closed by a terminator, offsets relative to the byte after it (backgrounds, and the
// scripts before scrambling).
bool BuildRelativeArchive(const std::vector<Bytes>& entries, Bytes& out, std::string* error = nullptr);
// Relative archive, then the whole file (index included) scrambled: scenario and menu scripts.
bool BuildScrambledArchive(const std::vector<Bytes>& entries, Bytes& out, std::string* error = nullptr);
// 16-byte absolute offsets with one closing entry holding the file length: sprites, music,
// effects, and voice archives in their old layout.
bool BuildAbsoluteArchive(const std::vector<Bytes>& entries, Bytes& out, std::string* error = nullptr);

struct SoundEntry {
    Bytes data;            // the Ogg stream
    uint32_t pcmSize = 0;  // bytes it decodes to as 16-bit samples
};
// 24-byte entries with offset and declared PCM size, the data right after the index.
bool BuildSoundArchive(const std::vector<SoundEntry>& entries, Bytes& out, std::string* error = nullptr);

// Raw frames: each exactly 921600 bytes, one after another.
bool BuildRawFrameArchive(const std::vector<Bytes>& frames, Bytes& out, std::string* error = nullptr);

constexpr size_t kRawFrameBytes = 640 * 480 * 3;

// The 8-byte name field of index entry `n`.
void WriteEntryName(uint8_t* field, size_t n);

}  // namespace odn
