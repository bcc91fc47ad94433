#pragma once
// The run-length picture streams. A group is a flag byte and up to eight records; bit k of the
// flag (least significant first) marks record k as a run, followed by a 2-byte big-endian repeat
// count c giving c + 1 pixels. 24-bit records are three colour bytes, 32-bit records add a
// coverage byte. There is no end marker: decoding stops when the target is full.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace odn {

constexpr size_t kMaxRunPixels = 65536;

struct RleResult {
    size_t pixels = 0;    // pixels written to the target(s)
    size_t consumed = 0;  // stream bytes used
    bool complete = false;
};

// Writes at most `pixels` pixels of 3 bytes to `out`. A record cut off by the end of the stream
// writes nothing; a run that would pass the last pixel is cut there.
RleResult DecodeRle24(std::span<const uint8_t> in, uint8_t* out, size_t pixels);
// The same without the processor-specific form DecodeRle24 takes where it can, for comparing.
RleResult DecodeRle24Scalar(std::span<const uint8_t> in, uint8_t* out, size_t pixels);

// Colour bytes go to `colour` (3 a pixel); the coverage byte is written three times to `alpha`.
RleResult DecodeRle32(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels);
RleResult DecodeRle32Scalar(std::span<const uint8_t> in, uint8_t* colour, uint8_t* alpha, size_t pixels);

// Encoders emit a run wherever two or more equal pixels follow each other (a run record is
// shorter than two literal records), literals elsewhere, and stop after the last pixel.
// `pixels` holds 3 bytes a pixel in the order they go to the target.
std::vector<uint8_t> EncodeRle24(const uint8_t* pixels, size_t count);
// `records` holds 4 bytes a pixel: the three colour bytes, then the coverage.
std::vector<uint8_t> EncodeRle32(const uint8_t* records, size_t count);

// Pictures as a person draws them (rows top-down, RGB or RGBA with alpha as the coverage) encoded
// in the buffers' own order: bottom-up rows of blue, green, red.
std::vector<uint8_t> EncodeBackgroundRgb(const uint8_t* rgbTopDown, int w, int h);
std::vector<uint8_t> EncodeBackgroundRgba(const uint8_t* rgbaTopDown, int w, int h);  // alpha ignored
std::vector<uint8_t> EncodeSpriteRgba(const uint8_t* rgbaTopDown, int w, int h);

// Upper bounds of a stream for `count` pixels, reached only by a stream of single-pixel runs.
constexpr size_t MaxRle24Bytes(size_t count) { return (count + 7) / 8 + count * 5; }
constexpr size_t MaxRle32Bytes(size_t count) { return (count + 7) / 8 + count * 6; }

}  // namespace odn
