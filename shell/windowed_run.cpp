#include <cstdio>

#include "shell/startup.h"

int RunWindowedGame(const std::filesystem::path&) {
    std::fprintf(stderr, "advplayer: the windowed program is not built yet; use --headless\n");
    return kExitNoWindow;
}
