// Laying out a full message page against FreeType alone rendering the same glyphs.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "platform/headless/headless.h"
#include "shell/game.h"
#include "text/glyph_source.h"
#include "text/message.h"
#include "text/sjis.h"

namespace {

using bench_timing::MicrosPerCall;

// 78 cells: three full lines of ordinary narration with punctuation.
const char* kPage =
    "春はあけぼの。やうやう白くなりゆく山ぎは、少しあかり"
    "て紫だちたる雲の細くたなびきたる。夏は夜。月のころは"
    "さらなり、闇もなほ、蛍の多く飛びちがひたる。また、た";

struct Page {
    std::string sjis = Utf8ToCp932(kPage);
    std::vector<uint32_t> unicode;
    Page() {
        for (size_t i = 0; i + 1 < sjis.size(); i += 2)
            unicode.push_back(Cp932CodeToUnicode(CharacterCode(uint8_t(sjis[i]), uint8_t(sjis[i + 1]))));
    }
};

// The bare engine at the same size: load and render each glyph, nothing else.
struct BareFreeType {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit BareFreeType(const std::string& file) {
        FT_Init_FreeType(&lib);
        if (FT_New_Face(lib, file.c_str(), 0, &face) != 0) return;
        const double em = 20.0 * face->units_per_EM / (face->ascender - face->descender);
        FT_Set_Char_Size(face, 0, FT_F26Dot6(em * 64 + 0.5), 72, 72);
    }
    ~BareFreeType() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    void Render(const std::vector<uint32_t>& chars) {
        for (uint32_t ch : chars) {
            FT_Load_Char(face, ch, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
};

// FreeType's allocations through calloc, counted. FTC_Manager_New of FreeType 2.12 leaves the
// manager's running weight uninitialised: on a heap that has been used (fontconfig's lookup is
// enough) it starts far above any limit, and every node the caches add then flushes all the
// others, so each lookup renders its glyph again. Zeroed memory starts it at 0. The count shows
// that once the caches are warm a page allocates nothing, i.e. nothing is loaded again.
struct CountingMemory {
    FT_MemoryRec_ rec{};
    long allocations = 0;
    CountingMemory() {
        rec.user = this;
        rec.alloc = [](FT_Memory m, long size) -> void* {
            ++static_cast<CountingMemory*>(m->user)->allocations;
            return std::calloc(1, size_t(size));
        };
        rec.free = [](FT_Memory, void* block) { std::free(block); };
        rec.realloc = [](FT_Memory m, long cur, long size, void* block) -> void* {
            ++static_cast<CountingMemory*>(m->user)->allocations;
            auto* grown = static_cast<uint8_t*>(std::realloc(block, size_t(size)));
            if (grown && size > cur) std::memset(grown + cur, 0, size_t(size - cur));
            return grown;
        };
    }
};

// FreeType with its own caches: each character through the charmap cache to an anti-aliased
// small bitmap from the sbit cache, at the layout's size (the same char size at 72 dpi) and load
// flags, copied into a cleared plane at its cell as the layout copies its glyphs (three bytes a
// pixel). What a page costs when FreeType keeps the glyphs. It is handed the code points ready
// and copies its 256 levels as they are, where the layout decodes CP932 and maps 17 levels, so
// any leaning is in FreeType's favour.
struct CachedFreeType {
    std::string file;
    CountingMemory memory;
    FT_Library lib = nullptr;
    FTC_Manager manager = nullptr;
    FTC_CMapCache cmaps = nullptr;
    FTC_SBitCache sbits = nullptr;
    FTC_ScalerRec scaler{};
    FT_ULong loadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER;
    bool ok = false;
    int misses = 0;  // lookups that gave no bitmap
    static FT_Error OpenFace(FTC_FaceID, FT_Library lib, FT_Pointer self, FT_Face* face) {
        auto* me = static_cast<CachedFreeType*>(self);
        const FT_Error e = FT_New_Face(lib, me->file.c_str(), 0, face);
        if (e == 0) FT_Select_Charmap(*face, FT_ENCODING_UNICODE);
        return e;
    }
    explicit CachedFreeType(const std::string& f) : file(f) {
        // What FT_Init_FreeType does, with the zeroing allocator.
        if (FT_New_Library(&memory.rec, &lib) != 0) return;
        FT_Add_Default_Modules(lib);
        FT_Set_Default_Properties(lib);
        // Room for every glyph of the page many times over: nothing is evicted.
        if (FTC_Manager_New(lib, 0, 0, 16 << 20, OpenFace, this, &manager) != 0) return;
        if (FTC_CMapCache_New(manager, &cmaps) != 0 || FTC_SBitCache_New(manager, &sbits) != 0) return;
        FT_Face face = nullptr;
        scaler.face_id = FTC_FaceID(this);
        if (FTC_Manager_LookupFace(manager, scaler.face_id, &face) != 0) return;
        // The same size as the layout's: the 20-pixel cell spans ascender to descender.
        const double em = 20.0 * face->units_per_EM / (face->ascender - face->descender);
        scaler.width = 0;
        scaler.height = FT_UInt(em * 64 + 0.5);
        scaler.pixel = 0;
        scaler.x_res = scaler.y_res = 72;
        ok = true;
    }
    ~CachedFreeType() {
        if (manager) FTC_Manager_Done(manager);
        if (lib) FT_Done_Library(lib);
    }
    void Render(const std::vector<uint32_t>& chars, uint8_t* plane) {
        std::memset(plane, 0, kTextPlaneBytes);
        for (size_t k = 0; k < chars.size(); ++k) {
            const FT_UInt index = FTC_CMapCache_Lookup(cmaps, scaler.face_id, -1, chars[k]);
            FTC_SBit sbit = nullptr;
            // No node kept: the bitmap is copied before the next lookup, FreeType's cheapest way.
            if (FTC_SBitCache_LookupScaler(sbits, &scaler, loadFlags, index, &sbit, nullptr) != 0 || !sbit ||
                !sbit->buffer) {
                ++misses;
                continue;
            }
            const int x0 = 24 * int(k % 26) + sbit->left, y0 = 24 * int(k / 26) + 20 - sbit->top;
            for (int y = 0; y < sbit->height; ++y) {
                if (y0 + y < 0 || x0 < 0 || x0 + sbit->width > 720) continue;
                const uint8_t* src = sbit->buffer + y * sbit->pitch;
                uint8_t* dst = plane + (size_t(y0 + y) * 720 + size_t(x0)) * 3;
                for (int x = 0; x < sbit->width; ++x, dst += 3) dst[0] = dst[1] = dst[2] = src[x];
            }
        }
        benchmark::ClobberMemory();
    }
};

struct LayoutRig {
    HeadlessPlatform hp{"/tmp"};
    std::unique_ptr<Game> game = std::make_unique<Game>(hp.platform);
    std::vector<uint8_t> plane = std::vector<uint8_t>(kTextPlaneBytes);
    bool ok = false;
    explicit LayoutRig(bool cache) {
        std::string error;
        game->text.Font = OpenFreeTypeGlyphSource(FindFontFile("IPAGothic"), 0, cache, error);
        ok = game->text.Font != nullptr;
        if (ok) game->text.FontAscent = game->text.Font->Ascent();
    }
    int Layout(std::string& text) {
        ClearMessageMarks(*game);
        return LayoutText(*game, text.data(), plane.data());
    }
};

// Each run times the baseline too, so the ratio compares like with like on this machine now.
void LayoutAgainstFreeType(benchmark::State& state, bool cache) {
    Page page;
    BareFreeType bare(FindFontFile("IPAGothic"));
    LayoutRig rig(cache);
    if (!bare.face || !rig.ok) {
        state.SkipWithError("IPAGothic not found");
        return;
    }
    std::string text = page.sjis;
    for (int i = 0; i < 3; ++i) rig.Layout(text), bare.Render(page.unicode);  // warm both

    double layoutUs = 0, bareUs = 0;
    int rounds = 0;
    for (auto _ : state) {
        layoutUs += MicrosPerCall([&] { benchmark::DoNotOptimize(rig.Layout(text)); }, 20);
        bareUs += MicrosPerCall([&] { bare.Render(page.unicode); }, 20);
        ++rounds;
    }
    state.counters["cells"] = rig.Layout(text);
    state.counters["layout_us"] = layoutUs / rounds;
    state.counters["freetype_us"] = bareUs / rounds;
    state.counters["ratio"] = layoutUs / bareUs;
}

// Our cached layout of the page against FreeType's own caches giving the same glyphs, both warm.
void LayoutAgainstFreeTypeCache(benchmark::State& state) {
    Page page;
    CachedFreeType ftc(FindFontFile("IPAGothic"));
    LayoutRig rig(true);
    if (!ftc.ok || !rig.ok) {
        state.SkipWithError("IPAGothic not found");
        return;
    }
    std::string text = page.sjis;
    std::vector<uint8_t> plane(kTextPlaneBytes);
    for (int i = 0; i < 3; ++i) rig.Layout(text), ftc.Render(page.unicode, plane.data());  // fill both caches

    const long allocationsWarm = ftc.memory.allocations;
    double layoutUs = 0, ftcUs = 0;
    int rounds = 0;
    for (auto _ : state) {
        layoutUs += MicrosPerCall([&] { benchmark::DoNotOptimize(rig.Layout(text)); }, 50);
        ftcUs += MicrosPerCall([&] { ftc.Render(page.unicode, plane.data()); }, 50);
        ++rounds;
    }
    // A warm cache allocates nothing; if it did, it loaded glyphs again and the ratio is void.
    const long reloads = ftc.memory.allocations - allocationsWarm;
    if (reloads != 0 || ftc.misses != 0) {
        state.SkipWithError("FreeType's cache did not hold the page's glyphs");
        return;
    }
    state.counters["cells"] = rig.Layout(text);
    state.counters["layout_us"] = layoutUs / rounds;
    state.counters["freetype_cache_us"] = ftcUs / rounds;
    state.counters["ratio"] = layoutUs / ftcUs;  // target <= 1.2
}

BENCHMARK_CAPTURE(LayoutAgainstFreeType, cached, true)->Unit(benchmark::kMillisecond);
BENCHMARK(LayoutAgainstFreeTypeCache)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayoutAgainstFreeType, uncached, false)->Unit(benchmark::kMillisecond);

}  // namespace
