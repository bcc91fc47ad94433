#pragma once
#include <cstdint>
#include <string>

struct Game;

// JPEG-frame movies. Load opens (or rewinds the open) movie file and reads one entry's index;
// false leaves nothing loaded.
bool JpegMovie_Load(Game& g, int entry, const char* name);
void JpegMovie_Release(Game& g);
// Decodes frame `frame` into a FrameBuffer (921600 bytes, bottom-up BGR) and returns the number
// of the frame after it, (frame + 1) mod (N + 1); 0 and nothing written when no movie is loaded
// or the frame is outside 0..N. A damaged frame keeps what was decoded before the damage.
int JpegMovie_DecodeFrame(Game& g, uint8_t* target, int frame);
// Number of the last frame of the loaded entry (N; frames are 0..N), 0 when none is loaded.
int JpegMovie_LastFrame(Game& g);
bool JpegMovie_Loaded(Game& g);
// The saved JPEG movie state and its reload after a load of a save.
void ClearJpegMovieState(Game& g);
// Reloads the movie named by JpegMovieState when its data-built flag is set; true when loaded.
bool JpegMovie_Restore(Game& g);
// The movie background's turn in the frame update: while LayerBackground shows the movie
// (flags 0x800 or 0x1000), decodes frame `rate` and moves `rate` on.
void JpegMovie_FrameStep(Game& g);

// Movie-script sound lines 0..4.
void MovieLine_Start(Game& g, int entry, int once, int line, const char* name, bool raw);
void MovieLine_Stop(Game& g, int line);
// Play position of the line's sound in bytes; 0 when the line is empty or its sound has ended.
uint32_t MovieLine_Position(Game& g, int line);
void MovieLine_PauseAll(Game& g);
void MovieLine_ResumeAll(Game& g);
void MovieLine_SetVolume(Game& g, int line, int32_t hundredthsOfDb);

// The temp-movie state.
bool TempMovieActive(Game& g);
void TempMovie_Step(Game& g);
void TempMovie_Clear(Game& g);
// A movie-menu jump leaves the movie: the state goes inactive and is cleared, except its two
// frame counters, which the jump's block may still read, and the remembered block and counter.
void TempMovie_LeaveForMenuJump(Game& g);
// The movie menu's automatic-play switch: the pass being counted starts over.
void JpegMovie_ResetFrameTimer(Game& g);

// Video.
void Video_Release(Game& g);
// The frame update's turn, whatever the video's mode: a headless player decodes what became
// due; a video that ended after its mode went to 0 is released.
void Video_Step(Game& g);
int Video_Poll(Game& g, int mode);
uint32_t Video_Rewind(Game& g, uint32_t interval);
void Video_SetLevel(Game& g, int level);
