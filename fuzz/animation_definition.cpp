// Animation definitions: arbitrary bytes as the menu-script entry that defines a character
// animation and a mask animation ("SetFrame", "SetFile" and whatever else the reader meets),
// which then run for a while, are drawn, and are rebuilt as after loading a save. The first
// byte picks the slots, the frame count, the loop and the mask mode.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>

#include "archive/format/writers.h"
#include "fuzz/kept_buffers.h"
#include "fuzz/tiny_game.h"
#include "platform/headless/headless.h"
#include "render/animation.h"
#include "render/render.h"
#include "shell/frame.h"
#include "shell/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 16 * 1024) return 0;
    static KeptBuffers kept;
    const uint8_t pick = data[0];
    const std::filesystem::path dir = fuzzgame::Dir();
    odn::Bytes entry(data + 1, data + size), archive;
    // Entry 0 is what is fuzzed; entry 1 keeps the tiny game's own menu for anything that asks.
    const std::string menu = "%SetMenu(100,100,200,40,0,0,0,40,0,1);";
    if (!odn::BuildScrambledArchive({entry, odn::Bytes(menu.begin(), menu.end())}, archive)) return 0;
    std::ofstream(dir / "data06.odn", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

    HeadlessPlatform platform(dir);
    auto g = std::make_unique<Game>(platform.platform);
    kept.Give(*g);
    g->GameMode = ModeMessage;
    const int character = pick & 1;
    const int mask = (pick >> 1) % 5;
    const int frames = (pick >> 2) % 40;
    SetupCharacterAnimation(*g, character, 0);
    StartCharacterAnimation(*g, character, pick & 0x40, frames);
    LoadMaskAnimation(*g, 0, mask, frames);
    StartMaskAnimation(*g, mask, (pick >> 4) % 3, pick & 0x80);
    for (int i = 0; i < 24; ++i) {
        platform.clock.Advance(33);
        FrameTick(*g);
        RenderOnce(*g);
        if (i == 12) ReloadAnimations(*g);
    }
    LastFrame(*g, character, LayerCharacter0 + character);
    RenderOnce(*g);
    kept.Take(*g);
    return 0;
}
