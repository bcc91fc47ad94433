// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "render/option_screen.h"
#include "shell/game.h"

void ArmOptionScreen(Game&, int) {}
bool OptionArmed(Game&) { return false; }
int ArmedOptionEntry(Game&) { return 0; }
bool OpenOptionScreen(Game&, int) { return false; }
void ComposeOptionScreen(Game&) {}
void OptionHover(Game&, int, int) {}
void OptionClick(Game&, int, int) {}
void OptionRightClick(Game&) {}
