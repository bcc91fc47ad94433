// A whole game running arbitrary scenario bytes: commands interleaved with frame updates, in a
// game folder of small real archives, so picture, sound and voice commands take their real paths.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz/tiny_game.h"
#include "platform/headless/headless.h"
#include "render/render.h"
#include "script/interpreter.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "sound/sound.h"

namespace {

// The picture buffers of one game, kept between inputs: allocating some 20 MB for every input
// was what made this target slow. They are zeroed again for each input, so runs repeat.
struct Buffers {
    bool made = false;
    RenderState r;
};

std::vector<std::vector<uint8_t>*> Planes(RenderState& r) {
    return {&r.ComposeBuffer, &r.BackgroundBuffer, &r.NextBackgroundBuffer, &r.MaskBuffer,
            &r.CharacterColour[0], &r.CharacterColour[1], &r.CharacterAlpha[0], &r.CharacterAlpha[1],
            &r.SystemSheetColour, &r.SystemSheetAlpha, &r.TextColour, &r.TextCoverage,
            &r.ThumbnailSheet, &r.ThumbnailAlpha, &r.SpriteScratch};
}

void Exchange(RenderState& a, RenderState& b) {
    auto pa = Planes(a), pb = Planes(b);
    for (size_t i = 0; i < pa.size(); ++i) pa[i]->swap(*pb[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    static Buffers kept;
    HeadlessPlatform platform(fuzzgame::Dir());
    auto g = std::make_unique<Game>(platform.platform);
    if (!kept.made) {
        StartRenderer(*g);  // a headless platform: buffers only, no thread
        kept.made = true;
    } else {
        Exchange(g->render, kept.r);
        for (auto* plane : Planes(g->render)) std::fill(plane->begin(), plane->end(), uint8_t(0));
    }
    AudioDevice_Open(*g);

    g->script.ScenarioBuffer.assign(data, data + size);
    g->script.ScenarioBuffer.shrink_to_fit();
    g->script.ScriptPosition = 0;
    SeedRandom(*g, 1);
    for (int i = 0; i < 96; ++i) {
        // Waits are cut short: the point is to run every command with what the ones before left.
        g->script.ScriptRun = 1;
        if (g->GameMode == 11) g->GameMode = ModeScript;
        ExecuteCommand(*g);
        if (g->script.ScriptPosition > g->script.ScenarioBuffer.size() &&
            g->script.ScriptPosition != kNoPosition)
            __builtin_trap();
        if (g->QuitRequested) break;
        platform.clock.Advance(33);
        FrameTick(*g);
        if (g->QuitRequested) break;
    }
    RenderOnce(*g);
    AudioDevice_Close(*g);
    Exchange(g->render, kept.r);
    return 0;
}
