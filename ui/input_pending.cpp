// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "ui/input.h"
#include "shell/game.h"

