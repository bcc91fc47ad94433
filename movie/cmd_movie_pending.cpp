// PENDING: handlers not written yet; each does nothing until its subsystem fills it in.
#include "script/commands.h"
#include "shell/game.h"

// These handlers share one signature: the game by non-const reference, so a body may change its
// state, and the parsed command read-only. The parameters are unnamed because the bodies use
// neither. With a void return and no side effect, a caller gets no sign that nothing happened, and
// the game is exactly as it was before the call.
void Cmd_LoadJpegMovie(Game&, const CommandLine&) {}
void Cmd_CreateJpegData(Game&, const CommandLine&) {}
void Cmd_LoadJpegMovieEx(Game&, const CommandLine&) {}
void Cmd_ReleaseJpegData(Game&, const CommandLine&) {}
void Cmd_LoadMovie(Game&, const CommandLine&) {}
void Cmd_StartMovie(Game&, const CommandLine&) {}
void Cmd_StopMovie(Game&, const CommandLine&) {}
void Cmd_EndMovie(Game&, const CommandLine&) {}
void Cmd_SetBackGroundFromTempMovie(Game&, const CommandLine&) {}
void Cmd_SetBackGroundFromTempMovieEx(Game&, const CommandLine&) {}
void Cmd_StopTempMovie(Game&, const CommandLine&) {}
void Cmd_ResumeTempMovie(Game&, const CommandLine&) {}
void Cmd_ReleaseTempMovie(Game&, const CommandLine&) {}
void Cmd_SetScriptState(Game&, const CommandLine&) {}
void Cmd_RandScriptState(Game&, const CommandLine&) {}
void Cmd_MovieScript_SetSound(Game&, const CommandLine&) {}
void Cmd_MovieScript_StopLine(Game&, const CommandLine&) {}
void Cmd_MovieScript_StopALL(Game&, const CommandLine&) {}
void Cmd_MovieScript_SetReturnFrame(Game&, const CommandLine&) {}
void Cmd_StartTempMovie(Game&, const CommandLine&) {}
