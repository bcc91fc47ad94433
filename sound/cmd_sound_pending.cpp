// PENDING: handlers not written yet; each does nothing until its subsystem fills it in.
#include "script/commands.h"
#include "shell/game.h"

void Cmd_SetBGM(Game&, const CommandLine&) {}
void Cmd_StopBGM(Game&, const CommandLine&) {}
void Cmd_SetSE(Game&, const CommandLine&) {}
void Cmd_StopSE(Game&, const CommandLine&) {}
void Cmd_SetCV(Game&, const CommandLine&) {}
void Cmd_SetCVEx(Game&, const CommandLine&) {}
void Cmd_StopCV(Game&, const CommandLine&) {}
