// Message text into the 24x24 cells of a text plane.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "shell/game.h"
#include "text/glyph_source.h"
#include "text/message.h"

namespace {

constexpr int kPlaneWidth = 720;
constexpr int kCellsPerLine = 26;
constexpr int kHangX = 624;  // the free columns past the last cell

// Horizontal offset adjustments of glyphs narrower than 8 pixels; others of that kind go left.
bool NarrowOffset(uint16_t code, int& e, int& f) {
    switch (code) {
    case 0x8179: e += 16; return true;                      // 【
    case 0x8341: case 0x8149: case 0x8169: case 0x816A:     // ア ！ （ ）
        return true;
    case 0x8175: case 0x8177: e += 8; return true;          // 「 『
    case 0x8176: case 0x8178: e -= 10; return true;         // 」 』
    case 0x8145: e += 1; return true;                       // ・
    case 0x8268: case 0x8167: case 0x8168: case 0x8289:     // Ｉ “ ” ｉ
        e += 3; return true;
    case 0x8250: e += 1; return true;                       // １
    case 0x8146: e += 2; f = -2; return true;               // ：
    default: e = 0; return false;
    }
}

// Punctuation that may not begin a line; it hangs past the end of the previous one.
bool MayHang(uint16_t code) {
    switch (code) {
    case 0x8141: case 0x8142: case 0x8148: case 0x8149: case 0x816A: case 0x8176: return true;
    default: return false;
    }
}

constexpr auto kCoverage = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = CoverageOfLevel(v);
    return t;
}();

void CopyGlyph(const GlyphBitmap& glyph, uint8_t* plane, int x0, int y0) {
    // Clip once per glyph: text past the fourth line or the plane's edges is simply not kept.
    const int xBegin = std::max(0, -x0);
    const int xEnd = std::min(glyph.blackBoxWidth, kPlaneWidth - x0);
    if (xBegin >= xEnd) return;
    for (int y = std::max(0, -y0); y < glyph.blackBoxHeight; ++y) {
        const size_t rowStart = size_t(y0 + y) * kPlaneWidth * 3;
        if (rowStart >= size_t(kTextPlaneBytes)) break;
        // The last row of the plane is only partly there.
        const int rowPixels = int(std::min<size_t>(kPlaneWidth, (kTextPlaneBytes - rowStart) / 3));
        const int end = std::min(xEnd, rowPixels - x0);
        if (end <= xBegin) continue;
        const uint8_t* src = glyph.bits.data() + size_t(y) * glyph.pitch;
        // A glyph may start left of the plane (x0 < 0); the row pointer starts at the first
        // pixel kept, never before the plane.
        uint8_t* dst = plane + rowStart + size_t(x0 + xBegin) * 3;
        for (int x = xBegin; x < end; ++x, dst += 3) {
            // Zero levels keep what is there; written without a branch, as glyph edges make
            // one unpredictable.
            const uint8_t v = src[x];
            const uint8_t c = v ? kCoverage[v] : dst[0];
            dst[0] = dst[1] = dst[2] = c;
        }
    }
}

}  // namespace

void ClearMessageMarks(Game& g) {
    TextState& t = g.text;
    std::memset(t.WaitPoints, 0, sizeof t.WaitPoints);
    std::memset(t.LineJumps, 0, sizeof t.LineJumps);
    t.WaitPointCount = 0;
    t.LineJumpCount = 0;
    t.LineJumpRead = 0;
}

int LayoutText(Game& g, char* text, uint8_t* plane) {
    if (plane) std::memset(plane, 0, kTextPlaneBytes);
    if (!text) return 0;
    TextState& t = g.text;
    auto at = [&](size_t i) { return uint8_t(text[i]); };

    int k = 0;
    size_t p = 0;
    for (;;) {
        if (at(p) == 0x81 && at(p + 1) == 0x40) {
            text[p] = '/';
            text[p + 1] = 's';
        }
        if (at(p) == 0) break;
        if (at(p) == '/') {
            while (at(p) == '/') {
                const uint8_t letter = at(p + 1);
                if (letter == 0) return k;
                if (letter == 'r') {
                    if (k % 24 > 6 && t.LineJumpCount < kLineJumpSlots) t.LineJumps[t.LineJumpCount++] = k;
                    if (k / kCellsPerLine == 0) k = kCellsPerLine;
                    else if (k % kCellsPerLine != 0) k = kCellsPerLine * (k / kCellsPerLine + 1);
                } else if (letter == 's') {
                    ++k;
                } else if (letter == 'w') {
                    if (t.WaitPointCount < kWaitPointSlots) t.WaitPoints[t.WaitPointCount++] = k;
                }
                p += 2;
            }
            if (at(p) == 0) break;
        }
        // Text is two bytes a character; a lead byte without its partner ends it.
        if (at(p + 1) == 0) break;
        const uint16_t code = CharacterCode(at(p), at(p + 1));
        RasteriseGlyph(g, code);
        const GlyphBitmap* glyph = t.Glyph;

        int e = kGlyphCellHeight - (glyph ? glyph->blackBoxWidth : 0);
        int f = 0;
        if (e > 12) NarrowOffset(code, e, f);
        else if (code == 0x815C) f = -3;  // ― sits a little high

        int cellX = 24 * (k % kCellsPerLine);
        int line = k / kCellsPerLine;
        if (k % kCellsPerLine == 0 && MayHang(code)) {
            // Before another full-width sign only the closing bracket still hangs.
            const bool hang = code == 0x816A || at(p + 2) != 0x81;
            if (hang) {
                cellX = kHangX;
                line = k / 27;
                e -= 10;
                --k;
            }
        }
        if (glyph && plane)
            CopyGlyph(*glyph, plane, cellX + e / 2, 24 * line + t.FontAscent - glyph->originY + f);
        ++k;
        p += 2;
    }
    return k;
}

int LayoutText(Game& g, const char* text, uint8_t* plane) {
    std::string copy = text ? text : "";
    return LayoutText(g, copy.data(), plane);
}
