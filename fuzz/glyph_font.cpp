// Font files through the glyph source: a damaged or hostile file is refused or draws glyphs that
// stay inside their bitmaps.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "text/glyph_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512 * 1024) return 0;
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("adv_fuzz_font_" + std::to_string(::getpid()) + ".ttf")).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::string error;
    auto font = OpenFreeTypeGlyphSource(path, 0, false, error);
    if (!font) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    // Kana, kanji, a full-width letter, a line-drawing sign and an unused code.
    for (uint16_t code : {0x82A0, 0x88A0, 0x8260, 0x815C, 0x8140, 0xFFFF}) {
        const GlyphBitmap* g = font->Rasterise(code);
        if (!g) continue;
        if (g->pitch < 0 || g->blackBoxWidth > g->pitch || g->bits.size() < size_t(g->pitch) * size_t(g->blackBoxHeight))
            __builtin_trap();
        for (uint8_t v : g->bits)
            if (v > 16) __builtin_trap();
    }
    return 0;
}
