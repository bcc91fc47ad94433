// PENDING: handlers not written yet; each does nothing until its subsystem fills it in.
#include "script/commands.h"
#include "shell/game.h"

// Empty handlers with the signature the dispatcher expects; calling one changes nothing in the
// game state. ScriptRun in particular stays as it was, so none of them pauses or restarts the
// script.
void Cmd_SetButton(Game&, const CommandLine&) {}
void Cmd_EraseButton(Game&, const CommandLine&) {}
void Cmd_SetMode(Game&, const CommandLine&) {}
void Cmd_MoveAll(Game&, const CommandLine&) {}
void Cmd_Reset(Game&, const CommandLine&) {}
void Cmd_SetTitle(Game&, const CommandLine&) {}
void Cmd_SetMenu(Game&, const CommandLine&) {}
void Cmd_ResetMenu(Game&, const CommandLine&) {}
void Cmd_SetOptionSetup(Game&, const CommandLine&) {}
void Cmd_SetInitialize(Game&, const CommandLine&) {}
void Cmd_OpenFile(Game&, const CommandLine&) {}
void Cmd_SetURL(Game&, const CommandLine&) {}
void Cmd_SetMenubar(Game&, const CommandLine&) {}
void Cmd_EraseMenubar(Game&, const CommandLine&) {}
void Cmd_Game_END(Game&, const CommandLine&) {}
