// The program with its window on the desktop.
#include <cstdio>
#include <memory>

#include "platform/sdl/sdl_clipboard.h"
#include "platform/sdl/sdl_menu_bar.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/frame.h"
#include "save/save.h"
#include "shell/game.h"
#include "shell/instance_lock.h"
#include "shell/screenshot.h"
#include "shell/startup.h"
#include "shell/user_settings.h"
#include "ui/menu_dialogs.h"

int RunWindowedGame(const std::filesystem::path& gameDir, const PlayerOptions& options) {
    const UserSettingsOverrides& overrides = options.overrides;
    UserSettings user;
    std::vector<std::string> problems;
    LoadUserSettings(UserSettingsPath(), user, problems);
    for (const std::string& p : problems) std::fprintf(stderr, "advplayer: %s\n", p.c_str());
    if (overrides.windowScale) user.windowScale = *overrides.windowScale;
    if (options.textHook) user.textHook = *options.textHook;
    if (overrides.gamepad) user.gamepad = *overrides.gamepad;

    SdlPlatform sp(gameDir);
    sp.window.SetWindowScale(user.windowScale);
    // Without a display the start still runs as far as it can: a missing scenario or a second
    // copy is reported on stderr with its own exit code.
    std::string error;
    const bool display = sp.Init(error);
    auto game = std::make_unique<Game>(sp.platform);
    game->shell.User = user;
    if (overrides.fullScreen) game->shell.FullScreenOverride = *overrides.fullScreen ? 1 : 0;
    if (!user.fontFile.empty()) game->text.FontFile = user.fontFile;
    // Menu 105: in the band above the picture, or dropped down over it in full screen.
    MenuBarWidget menuBar(
        game->ui.MenuBar, [&sp](int32_t id) { sp.window.PostEvent({WindowEvent::Command, id}); }, DialogAvailable);
    sp.window.SetOverlay([&] {
        const bool full = sp.window.FullScreen();
        menuBar.Draw(!full || game->shell.MenuBarShown, float(kMenuBarHeight), !sp.window.InModal());
    });
    sp.window.SetOverlayGrab([&menuBar] { return menuBar.Grabbing(); });
    if (display && user.gamepad) {
        // The controller's clicks and commands queue as the window's own events do; Start and the
        // D-pad work the menu bar as Alt and the arrow keys would.
        sp.pads.mapper.post = [&sp](const WindowEvent& e) { sp.window.PostEvent(e); };
        sp.pads.mapper.openMenuBar = [&menuBar] { menuBar.OpenFromPad(); };
        sp.pads.menuActive = [&menuBar] { return menuBar.Grabbing(); };
        sp.pads.menuKey = [&menuBar](Key k) { menuBar.PadKey(k); };
        sp.EnableGamepads();
    }
    Game& g = *game;
    sp.window.SetModalHooks([&g] { ModalBegins(g); }, [&g] { ModalEnds(g); });
    sp.window.SetScreenshotHandler([&g](const std::vector<uint8_t>& bgr) {
        std::string where;
        if (SaveScreenshot(SaveGameId(g), bgr.data(), where))
            std::fprintf(stderr, "advplayer: screenshot saved to %s\n", where.c_str());
        else
            std::fprintf(stderr, "advplayer: cannot save a screenshot: %s\n", where.c_str());
    });
    struct DropOverlay {
        SdlWindow& w;
        ~DropOverlay() {
            w.SetOverlay(nullptr);
            w.SetOverlayGrab(nullptr);
            w.SetModalHooks(nullptr, nullptr);
            w.SetScreenshotHandler(nullptr);
            w.SetGamepads(nullptr);
        }
    } dropOverlay{sp.window};
    if (user.textHook == TextHookMode::Stdout)
        ConfigureTextHook(*game, [](const std::string& line) {
            std::fputs((line + "\n").c_str(), stdout);
            std::fflush(stdout);
        });
    else if (user.textHook == TextHookMode::Clipboard)
        ConfigureTextHook(*game, [](const std::string& line) { SdlSetClipboardText(line); });
    InstanceLock lock;  // held until the program ends
    int exitCode = 0;
    StartOptions so;
    so.saveDir = options.saveDir;
    if (!StartUp(*game, so, lock, exitCode)) {
        if (exitCode == kExitNoWindow)
            std::fprintf(stderr, "advplayer: cannot open the game window: %s\n", display ? "no renderer" : error.c_str());
        return exitCode;
    }
    RunMainLoop(*game);
    return FinishRun(*game);
}
