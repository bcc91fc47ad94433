// PENDING: handlers not written yet; each does nothing until its subsystem fills it in.
#include "script/commands.h"
#include "shell/game.h"

void Cmd_MovieScript_Randmize(Game&, const CommandLine&) {}
void Cmd_MovieScript_SelectPlay(Game&, const CommandLine&) {}
void Cmd_MovieScript_EndLoop(Game&, const CommandLine&) {}
void Cmd_LoadScript(Game&, const CommandLine&) {}
void Cmd_CallScript(Game&, const CommandLine&) {}
void Cmd_ReleaseScript(Game&, const CommandLine&) {}
