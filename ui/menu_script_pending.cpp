// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "ui/menu_script.h"
#include "shell/game.h"

bool BuildMenu(Game&, int, int) { return false; }
