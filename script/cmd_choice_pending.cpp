// PENDING: handlers not written yet; each does nothing until its subsystem fills it in.
#include "script/commands.h"
#include "shell/game.h"

void Cmd_SetSelect(Game&, const CommandLine&) {}
void Cmd_SetSelectPlus(Game&, const CommandLine&) {}
void Cmd_SetSelectPlusPlus(Game&, const CommandLine&) {}
