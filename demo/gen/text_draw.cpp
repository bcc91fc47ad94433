/*
 * Looks up a font once, turns text into a plane of glyph coverage and paints colours through that
 * plane onto the canvas. Rasterise serves both measuring and drawing: given an empty plane it just
 * moves the pen, so centring uses the same steps as drawing. The font is shared by the whole
 * process and reached under Rasterise's lock, while the planes belong to one call. Without a font,
 * measuring gives 0 and drawing returns false before touching the canvas.
 */
#include "demo/gen/text_draw.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace gen {

namespace {

struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    bool tried = false;
};

// Must be called with Rasterise's lock held, as nothing here guards the flag or the handles. The
// flag is set before the attempt, so a failed search is not repeated for each text. The handles
// stay open for the life of the process.
Face& TheFace() {
    static Face f;
    if (f.tried) return f;
    f.tried = true;
    if (FT_Init_FreeType(&f.lib) != 0) return f;
    std::string path;
    if (FcInit()) {
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        // Fontconfig returns the closest match, so another face may be chosen when the named one
        // is not installed.
        FcPattern* match = FcFontMatch(nullptr, pat, &res);
        FcChar8* file = nullptr;
        // The file name belongs to the matched pattern, so it is copied before that pattern is
        // destroyed.
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pat);
        // Only the file name is needed from here on; let fontconfig free its caches.
        FcFini();
    }
    if (path.empty() || FT_New_Face(f.lib, path.c_str(), 0, &f.face) != 0) {
        std::fprintf(stderr, "demo generator: no Japanese font found (install fonts-ipafont-gothic)\n");
        f.face = nullptr;
    }
    return f;
}

std::vector<uint32_t> Decode(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        uint32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1f; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0f; n = 3; }
        else { cp = c & 0x07; n = 4; }
        // Each further byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042. The bound on
        // i + k ends a truncated character at the end of the text.
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3f);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// Renders the glyphs' coverage into a plain grey plane the size of the canvas.
bool Rasterise(const std::string& utf8, float x, float baseline, const TextStyle& st, int w, int h,
               std::vector<float>& plane, float* advanceOut) {
    // One FreeType face serves every painter thread.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    Face& f = TheFace();
    if (!f.face) return false;
    // Set on each call, because the shared face still has the size of the previous text.
    FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(st.pixelSize));
    float pen = x;
    for (uint32_t cp : Decode(utf8)) {
        if (FT_Load_Char(f.face, cp, FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot g = f.face->glyph;
        if (!plane.empty()) {
            // The glyph lands on a whole pixel, but the pen keeps its fraction, so rounding does
            // not add up along the line. bitmap_top counts upwards from the baseline, hence the
            // minus.
            int gx = int(pen) + g->bitmap_left, gy = int(baseline) - g->bitmap_top;
            for (unsigned r = 0; r < g->bitmap.rows; ++r) {
                for (unsigned c = 0; c < g->bitmap.width; ++c) {
                    int px = gx + int(c), py = gy + int(r);
                    if (px < 0 || py < 0 || px >= w || py >= h) continue;
                    float v = g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + c] / 255.f;
                    float& d = plane[size_t(py) * w + px];
                    // The larger value wins where glyphs overlap, so coverage stays within 1.
                    d = std::max(d, v);
                }
            }
        }
        // FreeType gives the advance in 64ths of a pixel: 1280 is 20 pixels. Spacing follows the
        // last character as well and is part of the measured width.
        pen += g->advance.x / 64.f + st.spacing;
    }
    if (advanceOut) *advanceOut = pen - x;
    return true;
}

}  // namespace

int MeasureText(const std::string& utf8, const TextStyle& style) {
    std::vector<float> none;
    float adv = 0;
    Rasterise(utf8, 0, 0, style, 0, 0, none, &adv);
    return int(adv + 0.5f);
}

bool DrawText(Canvas& cv, const std::string& utf8, float x, float baseline, const TextStyle& st) {
    int w = cv.Width(), h = cv.Height();
    std::vector<float> plane(size_t(w) * h, 0.f);
    if (!Rasterise(utf8, x, baseline, st, w, h, plane, nullptr)) return false;
    if (st.outline > 0) {
        // A dilated, softened copy of the coverage under the glyphs.
        int r = int(std::ceil(st.outline));
        std::vector<float> grown(plane.size(), 0.f);
        for (int y = 0; y < h; ++y) {
            for (int xx = 0; xx < w; ++xx) {
                float v = plane[size_t(y) * w + xx];
                if (v <= 0) continue;
                for (int dy = -r; dy <= r; ++dy) {
                    for (int dx = -r; dx <= r; ++dx) {
                        int px = xx + dx, py = y + dy;
                        if (px < 0 || py < 0 || px >= w || py >= h) continue;
                        float dist = std::sqrt(float(dx * dx + dy * dy));
                        // With an outline of 1.5, a neighbour at distance 1 gets full strength, a
                        // diagonal one at 1.41 about 0.59, and one at distance 2 nothing.
                        float fall = Clamp01(st.outline + 0.5f - dist);
                        float& g = grown[size_t(py) * w + px];
                        g = std::max(g, v * fall);
                    }
                }
            }
        }
        cv.Paint([&](float fx, float fy, Col& c, float& a) {
            c = st.outlineColour;
            a = grown[size_t(fy) * w + size_t(fx)] * st.outlineAlpha;
        });
    }
    // Painted after the outline, which also spreads beneath the glyphs and would otherwise cover
    // them.
    cv.Paint([&](float fx, float fy, Col& c, float& a) {
        c = st.colour;
        a = plane[size_t(fy) * w + size_t(fx)] * st.alpha;
    });
    return true;
}

bool DrawTextCentred(Canvas& cv, const std::string& utf8, float cx, float cy, const TextStyle& st) {
    int width = MeasureText(utf8, st);
    // IPA faces put the ideographic centre at about 0.38 of the pixel size above the baseline.
    return DrawText(cv, utf8, cx - width / 2.f, cy + st.pixelSize * 0.38f, st);
}

}  // namespace gen
