#pragma once
// A small PNG reader and writer (8-bit RGB or RGBA, rows top-down), and conversions between
// that and the game's 640x480 bottom-up BGR picture buffers.
#include <cstdint>
#include <string>
#include <vector>

namespace odn {

// `channels` is 3 (RGB) or 4 (RGBA); rows are w * channels bytes, top row first.
bool WritePng(const std::string& path, int w, int h, int channels, const uint8_t* topDownRows);

// Any PNG, converted to 8 bits a channel: RGBA when it has alpha or transparency, else RGB.
// `channels` tells which. Fails on damaged files and on pictures above 16384 pixels a side.
bool ReadPng(const std::string& path, int& w, int& h, int& channels, std::vector<uint8_t>& pixels);

// Bottom-up BGR (a FrameBuffer, 3 bytes a pixel) to top-down RGB, and back. w x h pixels.
void BgrBottomUpToRgbTopDown(const uint8_t* bgr, int w, int h, uint8_t* rgb);
void RgbTopDownToBgrBottomUp(const uint8_t* rgb, int w, int h, uint8_t* bgr);
inline std::vector<uint8_t> FrameBufferToRgb(const uint8_t* bgrBottomUp, int w = 640, int h = 480) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    BgrBottomUpToRgbTopDown(bgrBottomUp, w, h, rgb.data());
    return rgb;
}

// A colour buffer plus an AlphaBuffer (coverage in each of a pixel's three bytes), both
// bottom-up, to top-down RGBA with alpha = coverage, and back.
void SpriteToRgbaTopDown(const uint8_t* bgr, const uint8_t* alpha, int w, int h, uint8_t* rgba);
void RgbaTopDownToSprite(const uint8_t* rgba, int w, int h, uint8_t* bgr, uint8_t* alpha);

}  // namespace odn

// The picture dumps elsewhere call these unqualified.
using odn::ReadPng;
using odn::WritePng;
