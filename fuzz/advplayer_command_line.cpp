// advplayer's command line: any arguments are either refused with a reason or give options that
// hold together (headless-only options only with --headless, --dump with --dump-at, ...).
#include <cstdlib>

#include "fuzz/args.h"
#include "platform/picture_fit.h"
#include "shell/advplayer_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> args = fuzzargs::Split(data, size);
    AdvPlayerArgs a;
    std::string error;
    if (!ParseAdvPlayerArgs(args, a, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (a.action != AdvPlayerArgs::Action::Run) return 0;
    const HeadlessOptions& h = a.headlessOptions;
    const bool headlessOnly = !a.inputFile.empty() || !a.traceFile.empty() || !a.dumpDir.empty() ||
                              !h.dumpAt.empty() || h.frames >= 0 || h.seedGiven;
    if (headlessOnly && !a.headless) std::abort();
    if (a.dumpDir.empty() != h.dumpAt.empty()) std::abort();
    for (int f : h.dumpAt)
        if (f < 1) std::abort();
    if (a.headless && a.player.overrides.windowScale == kScaleFit) std::abort();
    if (a.headless && a.player.textHook == TextHookMode::Clipboard) std::abort();
    // The same words read again give the same options.
    AdvPlayerArgs again;
    if (!ParseAdvPlayerArgs(args, again, error) || again.gameDir != a.gameDir || again.headless != a.headless ||
        again.headlessOptions.dumpAt != h.dumpAt)
        std::abort();
    return 0;
}
