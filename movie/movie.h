#pragma once
#include <cstdint>

struct Game;

void ClearJpegMovieState(Game& g);
void JpegMovie_Release(Game& g);
int JpegMovie_DecodeFrame(Game& g, uint8_t* target, int frame);
// Number of the last frame of the loaded entry (N; frames are 0..N), 0 when none is loaded.
int JpegMovie_LastFrame(Game& g);
void MovieLine_Stop(Game& g, int line);
// Play position of the line's sound in bytes; 0 when the line is empty or its sound has ended.
uint32_t MovieLine_Position(Game& g, int line);
void MovieLine_PauseAll(Game& g);
void MovieLine_ResumeAll(Game& g);
bool TempMovieActive(Game& g);
// A movie-menu jump leaves the movie: the temp-movie state is cleared except its two frame
// counters, which the jump's block may still read.
void TempMovie_LeaveForMenuJump(Game& g);
// The movie menu's automatic-play switch restarts the frame timer of the playing movie.
void JpegMovie_ResetFrameTimer(Game& g);
void TempMovie_Step(Game& g);
void Video_Release(Game& g);
int Video_Poll(Game& g, int mode);
uint32_t Video_Rewind(Game& g, uint32_t interval);
void Video_SetLevel(Game& g, int level);
