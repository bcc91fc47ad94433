#pragma once
// One JPEG movie frame into a bottom-up BGR FrameBuffer with the decoder's fast options
// (integer fast DCT, no fancy upsampling). Rows land at the picture's stride; a frame larger
// than the picture is refused whole; a damaged one keeps the rows decoded before the damage.
#include <cstddef>
#include <cstdint>

bool DecodeJpegFrameFast(const uint8_t* data, size_t size, uint8_t* target);
