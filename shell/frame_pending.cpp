// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "shell/frame.h"
#include "shell/game.h"

bool FrameTick(Game&) { return false; }
bool FrameUpdate(Game&) { return false; }
void ResetGame(Game&) {}
bool ApplyDisplayMode(Game&, int) { return false; }
