// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "movie/movie.h"
#include "shell/game.h"

// Operations returning void leave the game untouched; the others answer 0 or false whatever they
// are passed, so a caller sees no frame, an inactive temp movie and a sound position of 0.
// Video_Poll gives 0 even for a nonzero mode.
void ClearJpegMovieState(Game&) {}
void JpegMovie_Release(Game&) {}
int JpegMovie_DecodeFrame(Game&, uint8_t*, int) { return 0; }
int JpegMovie_LastFrame(Game&) { return 0; }
void MovieLine_Stop(Game&, int) {}
uint32_t MovieLine_Position(Game&, int) { return 0; }
void MovieLine_PauseAll(Game&) {}
void MovieLine_ResumeAll(Game&) {}
bool TempMovieActive(Game&) { return false; }
void TempMovie_LeaveForMenuJump(Game&) {}
void JpegMovie_ResetFrameTimer(Game&) {}
void TempMovie_Step(Game&) {}
void Video_Release(Game&) {}
int Video_Poll(Game&, int) { return 0; }
uint32_t Video_Rewind(Game&, uint32_t) { return 0; }
void Video_SetLevel(Game&, int) {}
