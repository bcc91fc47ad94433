#pragma once
// Glyph font and message-window state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/glyph_source.h"
#include "text/text_hook.h"

constexpr int kWaitPointSlots = 10;
constexpr int kLineJumpSlots = 4;

struct TextState {
    // Where CreateGlyphFont looks, in order: FontFile (a setting), then the file named by the
    // ADV_FONT environment variable, then these families through fontconfig, then (when
    // FontAnyJapanese) any installed face that has kana and kanji.
    std::string FontFile;
    std::vector<std::string> FontFamilies = {"ＭＳ ゴシック", "IPAGothic"};
    bool FontAnyJapanese = true;

    std::unique_ptr<GlyphSource> Font;
    int32_t FontAscent = 0;
    // The glyph of the last RasteriseGlyph call (null when it produced none).
    const GlyphBitmap* Glyph = nullptr;

    // Cell indexes where typing stops for a click, and early line breaks; filled by LayoutText.
    int32_t WaitPoints[kWaitPointSlots] = {};
    int32_t WaitPointCount = 0;
    int32_t LineJumps[kLineJumpSlots] = {};
    int32_t LineJumpCount = 0;
    int32_t LineJumpRead = 0;

    TextHook Hook;
};
