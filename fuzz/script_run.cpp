// A whole game running arbitrary scenario bytes: commands interleaved with frame updates, in a
// game folder of small real archives, so picture, sound and voice commands take their real paths.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz/kept_buffers.h"
#include "fuzz/tiny_game.h"
#include "platform/headless/headless.h"
#include "render/render.h"
#include "script/interpreter.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "sound/sound.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    static KeptBuffers kept;
    HeadlessPlatform platform(fuzzgame::Dir());
    auto g = std::make_unique<Game>(platform.platform);
    kept.Give(*g);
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
    kept.Take(*g);
    return 0;
}
