// Display modes. Full screen is the desktop's own resolution with the picture scaled by the
// window (platform/sdl); the desktop mode and other programs' windows are never touched, so
// there is nothing to record before the switch or to restore after it.
#include <mutex>

#include "shell/frame.h"
#include "shell/game.h"

bool ApplyDisplayMode(Game& g, int mode) {
    if (mode != 0 && mode != 1) return false;
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    Window* w = g.platform.window;
    if (!w) return false;
    if (mode == 1) {
        if (!w->SetFullScreen(true)) return false;
        w->Focus();
        return true;
    }
    w->SetFullScreen(false);
    g.shell.MenuBarShown = 0;
    w->Focus();
    w->Show();
    return true;
}
