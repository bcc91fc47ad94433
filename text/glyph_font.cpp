// Glyphs from FreeType, found through fontconfig, in the 17-level grey format the layout reads.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer through a macro, Clang through __has_feature. The Clang test is
// nested because a compiler without __has_feature could not parse it in the same condition.
#define ADV_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADV_LSAN 1
#endif
#endif
#ifdef ADV_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "shell/game.h"
#include "text/glyph_source.h"
#include "text/message.h"
#include "text/sjis.h"

namespace {

// Finds a usable Japanese font and turns CP932 codes into trimmed bitmaps of levels 0 to 16.
// CreateGlyphFont tries its candidates in order of preference, and OpenFreeTypeGlyphSource opens
// and checks each one, scaling it with SetCell before any glyph is drawn. RasteriseGlyph then asks
// the chosen source for a glyph and leaves a borrowed pointer in g.text.Glyph. That pointer refers
// to storage inside the source, so it is cleared whenever the font is replaced or destroyed.
class FreeTypeGlyphSource : public GlyphSource {
public:
    // Takes over both handles: once this object exists, its destructor releases them and the
    // caller must not.
    FreeTypeGlyphSource(FT_Library lib, FT_Face face, std::string file, bool cache)
        : lib_(lib), face_(face), file_(std::move(file)), cache_(cache) {}
    ~FreeTypeGlyphSource() override {
        // The face goes first, because FT_Done_FreeType also destroys the faces still open in the
        // library.
        FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }

    bool SetCell(std::string& error) {
        // The 20-pixel cell spans ascender to descender, so a face whose em fills its cell (as
        // the asked-for one does) is drawn at an em of 20 pixels.
        int asc = face_->ascender, desc = -face_->descender;
        if (asc + desc <= 0) {
            if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
                // The fallback for faces whose main metrics add up to nothing. usWinDescent is
                // already positive downwards, so it needs no change of sign, unlike descender.
                asc = os2->usWinAscent;
                desc = os2->usWinDescent;
            }
        }
        if (asc + desc <= 0 || face_->units_per_EM == 0) {
            error = "the font has no usable vertical metrics";
            return false;
        }
        // With 1000 units per em, ascender 1160 and descender -288, the em is 20 * 1000 / 1448,
        // about 13.8 pixels, and the ascent below becomes 16.
        const double em = double(kGlyphCellHeight) * face_->units_per_EM / (asc + desc);
        // The size is in 1/64 points, and at 72 dpi a point is one pixel. A width of 0 means the
        // same as the height.
        if (FT_Set_Char_Size(face_, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) != 0) {
            error = "the font cannot be scaled to a 20-pixel cell";
            return false;
        }
        ascent_ = int(std::lround(double(kGlyphCellHeight) * asc / (asc + desc)));
        return true;
    }

    const GlyphBitmap* Rasterise(uint16_t code) override {
        if (cache_) {
            auto it = cached_.find(code);
            if (it != cached_.end()) return &it->second;
        }
        // References to unordered_map elements survive rehashing, so cached glyphs stay put while
        // others are added. Without the cache each call overwrites last_.
        GlyphBitmap& out = cache_ ? cached_[code] : last_;
        try {
            Render(code, out);
        } catch (const std::bad_alloc&) {
            // Otherwise the half-built entry would be found as a finished glyph on the next call.
            if (cache_) cached_.erase(code);
            return nullptr;
        }
        return &out;
    }

    int Ascent() const override { return ascent_; }
    std::string Describe() const override {
        return std::string(face_->family_name ? face_->family_name : "?") + " (" + file_ + ")";
    }

private:
    // Each early return leaves a valid glyph with an empty black box. Those after the advance is
    // stored, such as for a space, still move the pen.
    void Render(uint16_t code, GlyphBitmap& out) {
        // The bits keep their storage from glyph to glyph: no allocation per glyph drawn.
        std::vector<uint8_t> bits = std::move(out.bits);
        bits.clear();
        out = GlyphBitmap{};
        out.bits = std::move(bits);
        const uint32_t ch = Cp932CodeToUnicode(code);
        if (ch == 0) return;
        const FT_UInt index = FT_Get_Char_Index(face_, ch);
        // Index 0 is the font's missing-glyph shape; an empty glyph is given instead of drawing
        // that box.
        if (index == 0) return;
        // Embedded bitmaps are refused so that glyphs arrive as outlines, which the size check
        // below can measure.
        if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return;
        FT_GlyphSlot slot = face_->glyph;
        out.advanceX = int(slot->advance.x >> 6);
        out.advanceY = int(slot->advance.y >> 6);
        // A damaged font can give an outline thousands of pixels across: rendering it would take
        // a huge bitmap and minutes. No glyph of a usable face comes near this bound.
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
        FT_BBox box;
        // The control box encloses all outline points, so it may be larger than the drawn shape
        // but is found without rendering.
        FT_Outline_Get_CBox(&slot->outline, &box);
        // In 1/64 pixels: 20 * 8 * 64 = 10240, which is 160 pixels a side.
        const long kMaxSide = long(kGlyphCellHeight) * 8 * 64;
        if (box.xMax - box.xMin > kMaxSide || box.yMax - box.yMin > kMaxSide) return;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return;

        // Quantise to 17 levels, then trim rows and columns left empty so that the black box
        // holds only what is drawn (the layout centres glyphs by that width).
        const int w = int(bm.width), h = int(bm.rows);
        const int grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
        // With grays at 255, a value of 7 gives (112 + 127) / 255 = 0, 8 gives 1 and 255 gives 16.
        // The table is rebuilt only if the grey range changes.
        if (grays != levelsFor_) {
            // The rounding to 17 levels as a table, so no pixel pays a division.
            for (int v = 0; v < 256; ++v) levels_[v] = uint8_t(std::min((v * 16 + grays / 2) / grays, 16));
            levelsFor_ = grays;
        }
        scratch_.assign(size_t(w) * h, 0);
        // The bounds start inside out, so the first lit pixel sets all four, and right stays -1 if
        // there is none.
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
            for (int x = 0; x < w; ++x) {
                const uint8_t v = levels_[row[x]];
                if (v == 0) continue;
                scratch_[size_t(y) * w + x] = v;
                if (x < left) left = x;
                if (x > right) right = x;
                if (y < top) top = y;
                if (y > bottom) bottom = y;
            }
        }
        // Pixels so faint that they all round to level 0 also end here, as an empty glyph that
        // keeps its advance.
        if (right < 0) return;
        out.blackBoxWidth = right - left + 1;
        out.blackBoxHeight = bottom - top + 1;
        // Trimming moves the left edge right by left and the top edge down by top. originY counts
        // upwards, so a bitmap_top of 17 with one empty row gives 16.
        out.originX = slot->bitmap_left + left;
        out.originY = slot->bitmap_top - top;
        // Rounds up to a multiple of 4: a width of 13 gives 16, and 16 stays 16.
        out.pitch = (out.blackBoxWidth + 3) / 4 * 4;
        out.bits.assign(size_t(out.pitch) * out.blackBoxHeight, 0);
        for (int y = 0; y < out.blackBoxHeight; ++y)
            for (int x = 0; x < out.blackBoxWidth; ++x)
                out.bits[size_t(y) * out.pitch + x] = scratch_[size_t(y + top) * w + x + left];
    }

    FT_Library lib_;
    FT_Face face_;
    std::string file_;
    bool cache_;
    int ascent_ = 0;
    GlyphBitmap last_;
    std::vector<uint8_t> scratch_;
    uint8_t levels_[256] = {};
    // No real grey range is -1, so the first rendered glyph builds the table.
    int levelsFor_ = -1;
    std::unordered_map<uint16_t, GlyphBitmap> cached_;
};

// fontconfig loads its configuration once for the process, and its loader loses a small block
// on the way; keep that out of the leak reports so that real leaks stand out.
void EnsureFontconfig() {
    // A function-local static runs its initialiser once, even when several threads arrive
    // together.
    static const bool loaded = [] {
#ifdef ADV_LSAN
        // Allocations made before the matching enable are left out of leak reports, so nothing but
        // FcInit belongs between the two.
        __lsan_disable();
#endif
        const bool ok = FcInit() == FcTrue;
#ifdef ADV_LSAN
        __lsan_enable();
#endif
        return ok;
    }();
    (void)loaded;
}

bool FamilyMatches(FcPattern* font, const std::string& family) {
    FcChar8* name = nullptr;
    // A font can list several family names, for instance in different languages, and a match on
    // any of them counts.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    return false;
}

bool FileOf(FcPattern* font, std::string& file, int& index) {
    FcChar8* f = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &f) != FcResultMatch) return false;
    // The string belongs to the pattern, so it is copied before the caller destroys that pattern.
    file = reinterpret_cast<const char*>(f);
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return true;
}

// fontconfig always proposes something; only a face of the asked-for family counts.
bool FindFamily(const std::string& family, std::string& file, int& index) {
    EnsureFontconfig();
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* font = FcFontMatch(nullptr, pat, &res);
    // The family is checked before FileOf, so a substitute font never reaches file and index.
    bool ok = font && FamilyMatches(font, family) && FileOf(font, file, index);
    if (font) FcPatternDestroy(font);
    FcPatternDestroy(pat);
    return ok;
}

bool FindAnyJapanese(std::string& file, int& index) {
    EnsureFontconfig();
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    // The language only ranks the fonts and does not exclude others, so the loop still checks each
    // character set and takes the first with both a kana and a kanji.
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    bool ok = false;
    for (int i = 0; set && i < set->nfont && !ok; ++i) {
        FcCharSet* cs = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch) continue;
        if (FcCharSetHasChar(cs, 0x3042) && FcCharSetHasChar(cs, 0x6F22))  // あ, 漢
            ok = FileOf(set->fonts[i], file, index);
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pat);
    return ok;
}

}  // namespace

std::unique_ptr<GlyphSource> OpenFreeTypeGlyphSource(const std::string& file, int faceIndex, bool cache,
                                                     std::string& error) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        error = "FreeType could not start";
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file.c_str(), faceIndex, &face) != 0) {
        FT_Done_FreeType(lib);
        error = "cannot open " + file + " as a font";
        return nullptr;
    }
    // Japanese text needs both a Unicode map and the kana; a Latin-only face draws nothing useful.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || FT_Get_Char_Index(face, 0x3042) == 0 ||
        !FT_IS_SCALABLE(face)) {
        // No object owns the handles yet, so each failure up to here has to release them by hand.
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        error = file + " has no scalable Japanese glyphs";
        return nullptr;
    }
    auto src = std::make_unique<FreeTypeGlyphSource>(lib, face, file, cache);
    // From here the source owns them, and returning null frees both through its destructor.
    if (!src->SetCell(error)) return nullptr;
    return src;
}

std::string FindFontFile(const std::string& family) {
    std::string file;
    int index = 0;
    return FindFamily(family, file, index) ? file : std::string();
}

bool CreateGlyphFont(Game& g) {
    TextState& t = g.text;
    t.Font.reset();
    // Glyph pointed into the font just released.
    t.Glyph = nullptr;
    t.FontAscent = 0;

    std::string lookedFor, problems;
    // Every attempt is added to lookedFor, but only a file that failed to open or qualify is added
    // to problems.
    auto tryFile = [&](const std::string& file, int index, const std::string& what) {
        lookedFor += (lookedFor.empty() ? "" : ", ") + what;
        std::string error;
        t.Font = OpenFreeTypeGlyphSource(file, index, true, error);
        if (!t.Font) problems += "  " + error + "\n";
        return t.Font != nullptr;
    };

    bool found = false;
    if (!t.FontFile.empty()) found = tryFile(t.FontFile, 0, t.FontFile);
    const char* env = std::getenv("ADV_FONT");
    // An ADV_FONT that is set but empty is treated as unset.
    if (!found && env && *env) found = tryFile(env, 0, std::string("ADV_FONT=") + env);
    for (size_t i = 0; !found && i < t.FontFamilies.size(); ++i) {
        std::string file;
        int index = 0;
        if (FindFamily(t.FontFamilies[i], file, index)) {
            found = tryFile(file, index, "\"" + t.FontFamilies[i] + "\"");
        } else {
            // A family that is not installed is no problem in itself, so it causes no warning when
            // a later candidate works.
            lookedFor += (lookedFor.empty() ? "\"" : ", \"") + t.FontFamilies[i] + "\"";
        }
    }
    if (!found && t.FontAnyJapanese) {
        std::string file;
        int index = 0;
        if (FindAnyJapanese(file, index)) found = tryFile(file, index, "any Japanese font");
        else lookedFor += ", any Japanese font";
    }

    if (!found) {
        std::fprintf(stderr,
                     "advplayer: no usable font for the game's text; looked for %s\n%s"
                     "advplayer: install fonts-ipafont-gothic or set ADV_FONT to a font file\n",
                     lookedFor.c_str(), problems.c_str());
        // Without a message box service the text on stderr is the only report.
        if (g.platform.boxes)
            g.platform.boxes->Show("文字を表示するフォントが見つかりません。\n探したもの: " + lookedFor +
                                       "\nfonts-ipafont-gothic を入れるか、環境変数 ADV_FONT で"
                                       "フォントファイルを指定してください。",
                                   "フォントがありません", BoxButtons::Ok, BoxIcon::Exclamation);
        return false;
    }
    // A named font that did not work should not go unnoticed just because a default did.
    if (!problems.empty())
        std::fprintf(stderr, "advplayer: font not usable:\n%sadvplayer: using %s\n", problems.c_str(),
                     t.Font->Describe().c_str());
    t.FontAscent = t.Font->Ascent();
    return true;
}

void DestroyGlyphFont(Game& g) {
    g.text.Font.reset();
    g.text.Glyph = nullptr;
}

// Returns 1 even for a character the font lacks, since that is an empty glyph; 0 means there is no
// font or no memory for the glyph.
int RasteriseGlyph(Game& g, uint16_t code) {
    g.text.Glyph = g.text.Font ? g.text.Font->Rasterise(code) : nullptr;
    return g.text.Glyph ? 1 : 0;
}
