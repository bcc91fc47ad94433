// The program with its window on the desktop.
#include <cstdio>
#include <memory>

#include "platform/sdl/sdl_clipboard.h"
#include "platform/sdl/sdl_menu_bar.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/game.h"
#include "shell/instance_lock.h"
#include "shell/startup.h"

int RunWindowedGame(const std::filesystem::path& gameDir, const PlayerOptions& options) {
    SdlPlatform sp(gameDir);
    // Without a display the start still runs as far as it can: a missing scenario or a second
    // copy is reported on stderr with its own exit code.
    std::string error;
    const bool display = sp.Init(error);
    auto game = std::make_unique<Game>(sp.platform);
    // Menu 105: in the band above the picture, or dropped down over it in full screen.
    MenuBarWidget menuBar(game->ui.MenuBar,
                          [&sp](int32_t id) { sp.window.PostEvent({WindowEvent::Command, id}); });
    sp.window.SetOverlay([&] {
        const bool full = sp.window.FullScreen();
        menuBar.Draw(!full || game->shell.MenuBarShown, float(kMenuBarHeight));
    });
    struct DropOverlay {
        SdlWindow& w;
        ~DropOverlay() { w.SetOverlay(nullptr); }
    } dropOverlay{sp.window};
    if (options.textHook == TextHookMode::Stdout)
        ConfigureTextHook(*game, [](const std::string& line) {
            std::fputs((line + "\n").c_str(), stdout);
            std::fflush(stdout);
        });
    else if (options.textHook == TextHookMode::Clipboard)
        ConfigureTextHook(*game, [](const std::string& line) { SdlSetClipboardText(line); });
    InstanceLock lock;  // held until the program ends
    int exitCode = 0;
    if (!StartUp(*game, StartOptions{}, lock, exitCode)) {
        if (exitCode == kExitNoWindow)
            std::fprintf(stderr, "advplayer: cannot open the game window: %s\n", display ? "no renderer" : error.c_str());
        return exitCode;
    }
    RunMainLoop(*game);
    return FinishRun(*game);
}
