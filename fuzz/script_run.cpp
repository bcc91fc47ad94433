// A whole game running arbitrary scenario bytes for a few dozen frames' worth of commands.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/headless/headless.h"
#include "render/render.h"
#include "script/interpreter.h"
#include "shell/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No archives in the game directory: every picture or sound load takes its missing-file path.
    static const std::filesystem::path dir = [] {
        auto p = std::filesystem::temp_directory_path() / "adv_fuzz_script_run";
        std::filesystem::create_directories(p);
        return p;
    }();
    HeadlessPlatform platform(dir);
    auto g = std::make_unique<Game>(platform.platform);
    StartRenderer(*g);  // a headless platform: buffers only, no thread

    g->script.ScenarioBuffer.assign(data, data + size);
    g->script.ScenarioBuffer.shrink_to_fit();
    g->script.ScriptPosition = 0;
    SeedRandom(*g, 1);
    for (int i = 0; i < 64; ++i) {
        g->script.ScriptRun = 1;
        ExecuteCommand(*g);
        if (g->script.ScriptPosition > g->script.ScenarioBuffer.size() &&
            g->script.ScriptPosition != kNoPosition)
            __builtin_trap();
    }
    return 0;
}
