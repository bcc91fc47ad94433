// PENDING: handlers not written yet; each does nothing until its subsystem fills it in.
#include "script/commands.h"
#include "shell/game.h"

// Script command handlers with empty bodies: each takes the game state and the parsed command and
// returns at once, leaving both untouched. ExecuteCommand has already stored the new script
// position and counted the command before it dispatches, so the script simply goes on behind it.
// The unnamed parameters keep the signature that Dispatch calls through the keyword table.
void Cmd_SetBackGround(Game&, const CommandLine&) {}
void Cmd_EraseBackGround(Game&, const CommandLine&) {}
void Cmd_ChangeBackGround(Game&, const CommandLine&) {}
void Cmd_ScrollBackGround(Game&, const CommandLine&) {}
void Cmd_FadeOUT(Game&, const CommandLine&) {}
void Cmd_FadeIN(Game&, const CommandLine&) {}
void Cmd_SetCharactor(Game&, const CommandLine&) {}
void Cmd_EraseCharactor(Game&, const CommandLine&) {}
void Cmd_EraseCharaALL(Game&, const CommandLine&) {}
void Cmd_ChangeCharactor(Game&, const CommandLine&) {}
void Cmd_SetBuffer(Game&, const CommandLine&) {}
void Cmd_SetEffect(Game&, const CommandLine&) {}
void Cmd_SetWait(Game&, const CommandLine&) {}
void Cmd_LoadAnimeFile(Game&, const CommandLine&) {}
void Cmd_LoadAnimeBuffer(Game&, const CommandLine&) {}
void Cmd_StartAnime(Game&, const CommandLine&) {}
void Cmd_StopAnime(Game&, const CommandLine&) {}
void Cmd_Anime_Setup(Game&, const CommandLine&) {}
void Cmd_Anime_Srart(Game&, const CommandLine&) {}
void Cmd_Anime_Wait(Game&, const CommandLine&) {}
void Cmd_MovieScript_SetWait(Game&, const CommandLine&) {}
void Cmd_MovieScript_Wait(Game&, const CommandLine&) {}
