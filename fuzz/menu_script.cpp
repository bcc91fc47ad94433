// Arbitrary menu-script bytes, applied and then pointed at and clicked in every menu mode, so
// the items they build go through the hit tests too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/headless/headless.h"
#include "render/render.h"
#include "shell/game.h"
#include "ui/input.h"
#include "ui/menu_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No archives in the game directory: pictures and slot files take their missing-file paths.
    static const std::filesystem::path dir = [] {
        auto p = std::filesystem::temp_directory_path() / "adv_fuzz_menu_script";
        std::filesystem::create_directories(p);
        return p;
    }();
    HeadlessPlatform platform(dir);
    auto g = std::make_unique<Game>(platform.platform);
    StartRenderer(*g);  // a headless platform: buffers only, no thread
    const std::string scenario = "%A();%B();";
    g->script.ScenarioBuffer.assign(scenario.begin(), scenario.end());
    g->script.ScriptPosition = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(g->StateLock);
        ApplyMenuScript(*g, data, size, size ? data[0] % 7 : 0);
    }
    const int modes[] = {ModeMenu, ModeTitleMenu, ModeLoadMenu, ModeFlagMenu, ModeCounterMenu, ModeFlagMenuB,
                         ModeExtraMenu, ModeGallery, ModeGalleryB, ModeMovieMenu, ModeMovieMenuB};
    const int points[][2] = {{0, 0}, {10, 10}, {320, 240}, {639, 479}, {-1, -1}};
    for (int mode : modes) {
        for (const auto& p : points) {
            g->GameMode = mode;
            g->ui.ClickCounter = 1;
            g->render.Layers[LayerMenu].level = 255;
            platform.input.pointerX = p[0];
            platform.input.pointerY = p[1];
            HoverPass(*g);
            ClickAt(*g, p[0], p[1]);
            g->GameMode = mode;
            RightClick(*g);
        }
    }
    return 0;
}
