// Laying out a full message page against FreeType alone rendering the same glyphs.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/game.h"
#include "text/glyph_source.h"
#include "text/message.h"
#include "text/sjis.h"

namespace {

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

template <class F>
double MicrosPerCall(F&& f, int calls) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / calls;
}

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

BENCHMARK_CAPTURE(LayoutAgainstFreeType, cached, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayoutAgainstFreeType, uncached, false)->Unit(benchmark::kMillisecond);

}  // namespace
