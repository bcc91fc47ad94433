// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "ui/input.h"
#include "shell/game.h"

void HoverPass(Game&) {}
void KeyboardPass(Game&) {}
void ClickAt(Game&, int, int) {}
void RightClick(Game&) {}
void AdvancePage(Game&) {}
void ReplayVoice(Game&) {}
bool RunCommand(Game&, int) { return false; }
