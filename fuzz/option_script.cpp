// The option-script reader on arbitrary bytes, and the screen built from what it accepts: drawn,
// hovered and clicked at every element's corners.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/headless/headless.h"
#include "render/option_screen.h"
#include "render/option_script.h"
#include "render/render.h"
#include "shell/game.h"

namespace {

// One headless platform and the game built on it. The game is made from hp.platform, so hp is
// declared first: it is constructed earlier and destroyed later than g.
struct Screen {
    Screen() : hp(std::filesystem::temp_directory_path() / "advplayer-fuzz-option-missing") {
        g = std::make_unique<Game>(hp.platform);
        StartRenderer(*g);
    }
    HeadlessPlatform hp;
    std::unique_ptr<Game> g;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> text(data, data + size);
    text.shrink_to_fit();
    OptionLayout layout;
    std::string why;
    if (!ParseOptionScript(text.data(), text.size(), layout, why)) {
        if (why.empty() || why.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    // The highlight's entry must come out of the parser with kind 0; the element loop below stops
    // just before that index.
    if (layout.elements[kOptionHighlight].kind != 0) __builtin_trap();

    // The game lives on between inputs, so the mode, elements, test sounds, quit request and shown
    // boxes are set afresh for each one. State not set here carries over.
    static Screen s;
    Game& g = *s.g;
    g.GameMode = ModeOptionScreen;
    g.render.option.OptionOpenMode = ModeMovieMenu;
    g.render.option.OptionBackground.assign(kFrameAlloc, 0);
    std::memcpy(g.render.option.OptionElements, layout.elements, sizeof layout.elements);
    g.render.option.TestEffect = layout.testEffect;
    std::memcpy(g.render.option.TestVoice, layout.testVoice, sizeof layout.testVoice);
    g.QuitRequested = 0;
    s.hp.boxes.shown.clear();
    for (int i = 0; i < kOptionHighlight; ++i) {
        const OptionElement e = layout.elements[i];
        if (e.kind == 0) continue;
        // Odd elements are hovered with the left button held and even ones with it up.
        s.hp.input.left = (i & 1) != 0;
        OptionHover(g, e.x, e.y);
        OptionHover(g, e.x + e.width, e.y + e.height);
        {
            std::lock_guard<std::recursive_mutex> lock(g.StateLock);
            ComposeOptionScreen(g);
        }
        // A click can leave the option screen. Later elements are still hovered and drawn, but
        // clicks need the mode to be unchanged.
        if (g.GameMode == ModeOptionScreen) OptionClick(g, e.x, e.y);
    }
    if (g.GameMode == ModeOptionScreen) OptionRightClick(g);
    return 0;
}
