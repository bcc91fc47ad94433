/*
 * Answers true for the eleven modes listed, gallery and movie menus among them, and false for
 * every other value.
 */
#include "shell/game.h"
#include "ui/menu_screen.h"

bool IsMenuScreenMode(int mode) {
    switch (mode) {
    case ModeMenu:
    case ModeTitleMenu:
    case ModeLoadMenu:
    case ModeFlagMenu:
    case ModeCounterMenu:
    case ModeFlagMenuB:
    case ModeExtraMenu:
    case ModeGallery:
    case ModeGalleryB:
    case ModeMovieMenu:
    case ModeMovieMenuB:
        return true;
    default:
        return false;
    }
}
