// Message text from the scenario laid out, typed and appended: nothing may leave the plane or the
// wait-point and line-break lists, whatever the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/headless/headless.h"
#include "shell/game.h"
#include "text/message.h"

namespace {

struct Rig {
    HeadlessPlatform hp{"/tmp"};
    std::unique_ptr<Game> g = std::make_unique<Game>(hp.platform);
    Rig() {
        g->render.TextColour.assign(kTextPlaneBytes, 0);
        g->render.TextCoverage.assign(kTextPlaneBytes, 0);
        CreateGlyphFont(*g);  // without a font the layout still runs, drawing nothing
    }
};

Rig* rig = nullptr;

}  // namespace

// fontconfig keeps its configuration for the whole process; set up once, outside the units.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Game& g = *rig->g;
    // The first byte picks the text speed; the rest, cut to a command string, is the text.
    if (size == 0) return 0;
    g.settings.TextSpeed = data[0] & 3;
    char text[200] = {};
    std::memcpy(text, data + 1, std::min(size - 1, sizeof text - 1));

    ClearMessageMarks(g);
    LayoutText(g, text, g.render.TextCoverage.data());
    ShowMessage(g, 255, 255, 255, text);
    for (int frame = 0; frame < 40 && g.render.ActiveEffect == LayerMessageText; ++frame) {
        rig->hp.clock.Advance(97);
        MessageTypingStep(g);
        if (g.GameMode == ModeTransition) ResumeMessageTyping(g);
    }
    AppendMessage(g, text);
    if (g.text.WaitPointCount > kWaitPointSlots || g.text.LineJumpCount > kLineJumpSlots) std::abort();
    const LayerRecord& L = g.render.Layers[LayerMessageText];
    if (L.height < 0 || L.height > 78 || L.rate < 0) std::abort();
    if (std::strlen(g.ui.History[0].text) >= sizeof g.ui.History[0].text) std::abort();
    return 0;
}
