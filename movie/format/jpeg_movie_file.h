#pragma once
// The JPEG movie file: a table of masked entry offsets, then per entry a header, the masked
// number of the last frame, the masked byte size of every frame, and the baseline JPEG frames
// back to back. All numbers are lower-case hexadecimal digits. Shared by the runtime, odntool
// and the demo generator, so writer and reader agree on the masks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jpegmovie {

constexpr uint32_t kOffsetMask = 0x5d3a96c1;  // 8 digits
constexpr uint32_t kCountMask = 0x3c5a;       // 4 digits
constexpr uint32_t kSizeMask = 0xa65c93;      // 6 digits
constexpr int kMaxFrames = 1024;              // sizes an entry may list
constexpr uint32_t kHeaderSkip = 192;         // header bytes the player passes over
constexpr uint32_t kCountOffset = kHeaderSkip;
constexpr uint32_t kSizesOffset = kHeaderSkip + 4;

// Reads `n` bytes at `offset`; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, uint8_t* dst, size_t n)>;

struct EntryIndex {
    uint32_t headerOffset = 0;
    int lastFrame = 0;                // N: frames are 0..N
    std::vector<uint32_t> sizes;      // N + 1 byte sizes
    uint64_t firstFrameOffset = 0;    // where frame 0 starts
    // Where frame k starts.
    uint64_t FrameOffset(int k) const;
};

// Digits of a field; false for anything but 0-9 and a-f (upper case is refused too: the
// player's digit rule would read it as a different number).
bool ReadHex(const uint8_t* p, int digits, uint32_t& out);
void WriteHex(uint8_t* p, int digits, uint32_t value);

// The index of entry `entry`; false with `why` when the entry cannot be read. Frame data
// running past the end of the file is found out when a frame is read, not here.
bool ReadEntry(const ReadAt& read, int entry, EntryIndex& out, std::string& why);

// How many entries the offset table holds: it ends where the first entry header starts.
// 0 with `why` when the table cannot be read.
int EntryCount(const ReadAt& read, uint64_t fileSize, std::string& why);

// Builds a whole file. `headers[e]` (optional, at most 192 bytes) fills the skipped header.
// False with `why` when an entry is empty or too long, or a frame too large for its field.
bool Write(const std::vector<std::vector<std::vector<uint8_t>>>& entries, std::vector<uint8_t>& out,
           std::string& why, const std::vector<std::string>& headers = {});

// A ReadAt over bytes in memory.
ReadAt MemoryReader(const uint8_t* data, size_t size);

}  // namespace jpegmovie

namespace jpegmovie {

// A baseline JPEG of a top-down RGB picture at `quality` (1..100). Empty on failure.
std::vector<uint8_t> EncodeJpeg(const uint8_t* rgbTopDown, int width, int height, int quality);

}  // namespace jpegmovie

namespace jpegmovie {

// Reads a JPEG stream's header (and, with `decode`, the whole picture, to catch damage past
// the header). False with `why` for anything a movie frame cannot be: not JPEG, progressive or
// arithmetic coded, not three components, or another size than 640 x 480.
bool CheckFrame(const uint8_t* data, size_t size, bool decode, std::string& why);

}  // namespace jpegmovie
