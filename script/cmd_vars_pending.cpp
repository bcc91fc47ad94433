// PENDING: handlers not written yet; each does nothing until its subsystem fills it in.
#include "script/commands.h"
#include "shell/game.h"

// Empty handlers: no table is read or written, no random number is drawn and ScriptPosition is not
// moved. After any of them the script therefore runs straight on into the text behind the command.
// A '#' met there has no effect on its own, because fetching looks only for the next '%', so the
// commands of consecutive sections run one after another.
void Cmd_SetFlag(Game&, const CommandLine&) {}
void Cmd_EraseFlag(Game&, const CommandLine&) {}
void Cmd_SetOmake(Game&, const CommandLine&) {}
void Cmd_EraseOmake(Game&, const CommandLine&) {}
void Cmd_SetCount(Game&, const CommandLine&) {}
void Cmd_AddCount(Game&, const CommandLine&) {}
void Cmd_SumCount(Game&, const CommandLine&) {}
void Cmd_RandCount(Game&, const CommandLine&) {}
void Cmd_SubCount(Game&, const CommandLine&) {}
void Cmd_SetLCount(Game&, const CommandLine&) {}
void Cmd_AddLCount(Game&, const CommandLine&) {}
void Cmd_SumLCount(Game&, const CommandLine&) {}
void Cmd_RandLCount(Game&, const CommandLine&) {}
void Cmd_SubLCount(Game&, const CommandLine&) {}
void Cmd_GetLAverage(Game&, const CommandLine&) {}
void Cmd_GetLOmakePlus(Game&, const CommandLine&) {}
void Cmd_SubCountPlus(Game&, const CommandLine&) {}
void Cmd_GetAverage(Game&, const CommandLine&) {}
void Cmd_GetOmakePlus(Game&, const CommandLine&) {}
void Cmd_GetFlag(Game&, const CommandLine&) {}
void Cmd_GetOmake(Game&, const CommandLine&) {}
void Cmd_GetCount(Game&, const CommandLine&) {}
void Cmd_CheckCount(Game&, const CommandLine&) {}
void Cmd_ComCount(Game&, const CommandLine&) {}
