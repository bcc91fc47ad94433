// Save slot bytes: the checks, the title and date reads of the dialogs, and the whole load with
// what it rebuilds (pictures, music, menus, script position), in a game of small real archives.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/format/scramble.h"
#include "archive/format/writers.h"
#include "fuzz/kept_buffers.h"
#include "fuzz/tiny_game.h"
#include "platform/headless/headless.h"
#include "render/render.h"
#include "save/save.h"
#include "save/slot_codec.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "ui/save_dialog.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kSlotFileBytes + 64) return 0;
    static KeptBuffers kept;
    HeadlessPlatform platform(fuzzgame::Dir());
    auto g = std::make_unique<Game>(platform.platform);
    kept.Give(*g);
    AudioDevice_Open(*g);
    static const std::vector<uint8_t> scenario = [] {
        // A few blocks of plain commands, so that the position rules seek and skip.
        std::vector<odn::Bytes> blocks;
        for (int b = 0; b < 4; ++b) {
            std::string text;
            for (int i = 0; i < 20; ++i) text += "%C" + std::to_string(i) + "(0);";
            blocks.emplace_back(text.begin(), text.end());
        }
        odn::Bytes archive;
        odn::BuildScrambledArchive(blocks, archive);
        odn::DescrambleBytes(archive.data(), archive.size());
        return archive;
    }();
    g->script.ScenarioBuffer = scenario;

    // The first byte picks whether the checks run: a crafted file can pass them, so the load
    // must be safe with any bytes of the right size.
    const bool checked = data[0] & 1;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (checked) {
        if (SaveSlot_Check(bytes)) SaveSlot_Apply(*g, bytes);
    } else {
        bytes.resize(kSlotFileBytes, 0);
        SaveSlot_Apply(*g, bytes);
        SlotPreview_Store(*g, data[0] >> 4, bytes.data() + 10974);
    }
    // What the dialogs and the load menu show of a slot: its title and its date.
    if (bytes.size() >= size_t(kSlotFileBytes)) {
        char title[31] = {};
        for (int i = 0; i < 30; ++i) title[i] = char(bytes[205 + i] ^ kSaveMaskA);
        SlotTime t;
        ByteReader r(bytes.data() + 10958, 16);
        for (uint16_t* v : {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second, &t.milliseconds})
            *v = r.U16();
        if (SlotLabel(data[0] >> 4, title).empty() || SlotDateLabel(t).empty() || SlotDateText(t).empty())
            __builtin_trap();
    }
    RenderOnce(*g);
    AudioDevice_Close(*g);
    kept.Take(*g);
    return 0;
}
