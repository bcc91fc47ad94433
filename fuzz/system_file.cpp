// System file bytes: whatever the file holds reads without harm, and what is read writes back
// into a file of the right size that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/headless/headless.h"
#include "save/save.h"
#include "save/save_state.h"
#include "shell/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kSystemFileBytes + 64) return 0;
    static HeadlessPlatform* platform = new HeadlessPlatform(".");
    auto g = std::make_unique<Game>(platform->platform);
    const std::vector<uint8_t> bytes(data, data + size);
    if (!SystemData_Decode(*g, bytes)) return 0;
    const std::vector<uint8_t> out = SystemData_Encode(*g);
    if (out.size() != size_t(kSystemFileBytes)) __builtin_trap();
    auto again = std::make_unique<Game>(platform->platform);
    if (!SystemData_Decode(*again, out)) __builtin_trap();
    if (std::memcmp(again->ui.ReadFlags, g->ui.ReadFlags, sizeof g->ui.ReadFlags) != 0) __builtin_trap();
    if (std::memcmp(again->script.OmakeFlags, g->script.OmakeFlags, sizeof g->script.OmakeFlags) != 0)
        __builtin_trap();
    if (SystemData_Encode(*again) != out) __builtin_trap();
    return 0;
}
