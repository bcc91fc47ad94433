// The game-side archive glue on damaged archives: the first byte picks which archive the rest of
// the input replaces in the small game, then every loader that reads it runs over a few entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "fuzz/ogg_pages.h"
#include "fuzz/tiny_game.h"
#include "platform/headless/headless.h"
#include "render/render.h"
#include "shell/game.h"
#include "sound/sound.h"

namespace {

const char* const kFiles[] = {"Data00.odn", "data01.odn", "data05.odn", "data06.odn", "data03.odn",
                              "Snd/data00.odn"};

// A copy of the small game whose archive `which` the fuzzer owns.
std::filesystem::path Copy() {
    // Never destroyed, so the exit handler that removes the folder can still name it.
    static const std::filesystem::path* dir = [] {
        auto d = new std::filesystem::path(fuzzgame::Dir().string() + "_glue");
        std::filesystem::remove_all(*d);
        std::filesystem::copy(fuzzgame::Dir(), *d, std::filesystem::copy_options::recursive);
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(*dir, ec); });
        return d;
    }();
    return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4 * 1024 * 1024) return 0;
    const size_t which = data[0] % (sizeof kFiles / sizeof *kFiles);
    const std::filesystem::path dir = Copy();
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (which == 5) FixOggChecksums(bytes);
    fuzzgame::Write(dir / kFiles[which], bytes);

    HeadlessPlatform platform(dir);
    auto g = std::make_unique<Game>(platform.platform);
    static std::vector<uint8_t> frame(kFrameAlloc), alpha(kFrameAlloc);
    switch (which) {
        case 0:
            for (int e = 0; e < 4; ++e) LoadBackground(*g, frame.data(), e);
            break;
        case 1:
            for (int e = 0; e < 3; ++e) LoadSprite(*g, e, frame.data(), alpha.data(), 640, 480);
            LoadSprite(*g, 0, frame.data(), alpha.data(), 64, 32);
            break;
        case 2:
            for (int f = 0; f < 3; ++f) LoadRawFrame(*g, f, frame.data());
            break;
        case 3: {
            std::vector<uint8_t> menus;
            ReadMenuScriptArchive(*g, menus);
            break;
        }
        case 4:
            for (int e = 0; e < 3; ++e) {
                std::vector<uint8_t> entry;
                ReadArchiveEntry(*g, ArchiveId::Data03, 0, e, entry);
            }
            break;
        default:
            AudioDevice_Open(*g);
            for (int e = 0; e < 3; ++e) {
                OggSound_StartVoice(*g, ArchiveId::Snd00, 0, e, 0, 0);
                platform.clock.Advance(100);
            }
            VoiceDecode_Stop(*g);
            AudioDevice_Close(*g);
            break;
    }
    return 0;
}
