// The headless input-file parser on any text: it either takes every line or names the bad one.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/headless_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<InputAction> actions;
    std::string error;
    const bool ok = ParseInputScript(text, actions, error);
    if (!ok && error.empty()) __builtin_trap();
    for (size_t i = 1; ok && i < actions.size(); ++i)
        if (actions[i].frame < actions[i - 1].frame) __builtin_trap();  // the runner relies on the order
    return 0;
}
