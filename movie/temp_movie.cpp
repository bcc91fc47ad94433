// The temp-movie state: a movie-script block repeated in step with the movie background, and
// the script commands of JPEG movies and sound lines.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "movie/movie.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "shell/game.h"
#include "ui/menu_state.h"

namespace {

// Script commands load a JPEG movie, put it on the background layer and set how long it runs;
// TempMovie_Step then counts steps in TempMovieState. Background flag 0x800 selects counting by
// passes, each wrap sending the script back to its saved position, and otherwise a plain step
// limit applies. Commands that touch the layers or the open movie file hold StateLock. Sound-line
// commands pass straight to the MovieLine functions.
LayerRecord& Layer(Game& g, int i) { return g.render.Layers[i]; }

void StartScriptState(Game& g, int passes, int framesPerPass, int frameLimit) {
    TempMovieStateRecord& t = g.movie.TempMovieState;
    t.passLimit = passes;
    t.passesDone = 0;
    t.framesPerPass = framesPerPass;
    t.passFrame = 0;
    t.timedLimit = frameLimit;
    // Starting at -1 gives the timed form one step more than its limit: with a limit of 30 it ends
    // on step 31.
    t.timedCounter = -1;
    const size_t p = g.script.ScriptPosition;
    // The saved field is 32 bits wide, so a missing or too large position becomes -1, which
    // TempMovie_Step takes as nowhere to return to.
    t.scriptPosition = p == kNoPosition || p > size_t(INT32_MAX) ? -1 : int32_t(p);
    t.returnFrame = 0;
    t.active = 1;
}

}  // namespace

// Only the low byte counts: 0x100 reads as inactive.
bool TempMovieActive(Game& g) { return (g.movie.TempMovieState.active & 0xff) != 0; }

void TempMovie_Clear(Game& g) { g.movie.TempMovieState = TempMovieStateRecord{}; }

void TempMovie_LeaveForMenuJump(Game& g) {
    // This must be a copy, since the reset below wipes the same record.
    const TempMovieStateRecord old = g.movie.TempMovieState;
    TempMovieStateRecord& t = g.movie.TempMovieState;
    t = TempMovieStateRecord{};
    t.block = old.block;
    t.counter = old.counter;
    t.timedCounter = old.timedCounter;
    t.passFrame = old.passFrame;
}

void JpegMovie_ResetFrameTimer(Game& g) {
    g.movie.TempMovieState.passFrame = 0;
    g.movie.TempMovieState.timedCounter = 0;
}

void TempMovie_Step(Game& g) {
    TempMovieStateRecord& t = g.movie.TempMovieState;
    if (Layer(g, LayerBackground).flags & 0x800) {
        // With framesPerPass 3, steps 1 to 3 return here and step 4 wraps. That step already
        // counts as frame 1 of the next pass, so the second wrap comes on step 7.
        if (++t.passFrame <= t.framesPerPass) return;
        t.passFrame = 1;
        ++t.passesDone;
        // The limit is tested before the script is sent back, so the last pass does not restart
        // the block.
        if (t.passLimit != 0 && t.passesDone >= t.passLimit) {
            t.active = 0;
            return;
        }
        if (t.scriptPosition >= 0) SetScriptPosition(g, size_t(t.scriptPosition));
        return;
    }
    if (++t.timedCounter >= t.timedLimit) {
        t.active = 0;
        g.script.ScriptRun = 0;
    }
}

void Cmd_LoadJpegMovie(Game& g, const CommandLine& c) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    JpegMovie_Load(g, c.ints[0], c.strings[0]);
    JpegMovieStateRecord& s = g.movie.JpegMovieState;
    // Clearing 96 bytes also drops the data-built flag, so Cmd_CreateJpegData has to run after
    // this command for JpegMovie_Restore to work. The entry at byte 96 is written separately.
    std::memset(s.bytes, 0, 96);
    // At most 47 characters are copied, leaving byte 95 as the terminator.
    std::memcpy(s.bytes + 48, c.strings[0], std::min<size_t>(std::strlen(c.strings[0]), 47));
    s.SetEntry(c.ints[0]);
}

void Cmd_LoadJpegMovieEx(Game& g, const CommandLine& c) {
    // The randomly chosen entry is not recorded in JpegMovieState, so a restore uses what
    // Cmd_LoadJpegMovie last stored.
    const int entry = c.ints[0] + ScaledRandom(g, c.ints[1]);
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    JpegMovie_Load(g, entry, c.strings[0]);
}

void Cmd_CreateJpegData(Game& g, const CommandLine&) { g.movie.JpegMovieState.bytes[0] = 1; }

void Cmd_ReleaseJpegData(Game& g, const CommandLine&) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    // Without 0x800 or 0x1000 JpegMovie_FrameStep leaves the background alone, so nothing asks for
    // frames of the released movie.
    Layer(g, LayerBackground).flags = 1;
    JpegMovie_Release(g);
    TempMovie_Clear(g);
}

void Cmd_SetScriptState(Game& g, const CommandLine& c) { StartScriptState(g, c.ints[0], c.ints[1], c.ints[2]); }

void Cmd_RandScriptState(Game& g, const CommandLine& c) {
    // The random part is drawn once, so the pass limit stays fixed while the block repeats.
    StartScriptState(g, c.ints[0] + ScaledRandom(g, c.ints[1]), c.ints[2], c.ints[3]);
}

void Cmd_SetBackGroundFromTempMovie(Game& g, const CommandLine&) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    // The layer's rate is kept, so the movie goes on from the frame number already there.
    Layer(g, LayerBackground).flags = 0x800;
    Layer(g, LayerMenu).flags = 1;
}

void Cmd_SetBackGroundFromTempMovieEx(Game& g, const CommandLine& c) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    LayerRecord& bg = Layer(g, LayerBackground);
    bg.flags = 0x1000;
    bg.rate = 0;
    Layer(g, LayerMenu).flags = 1;
    g.script.ScriptRun = 0;
    TempMovieStateRecord& t = g.movie.TempMovieState;
    t.timedLimit = c.ints[0];
    // Counting from 0 makes a limit of 30 end on the 30th step.
    t.timedCounter = 0;
    t.active = 1;
}

void Cmd_StopTempMovie(Game& g, const CommandLine&) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    // The rate survives, which lets Cmd_ResumeTempMovie continue at the same frame;
    // Cmd_ReleaseTempMovie resets it to 0.
    Layer(g, LayerBackground).flags = 1;
}

void Cmd_ResumeTempMovie(Game& g, const CommandLine&) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    Layer(g, LayerBackground).flags = 0x800;
}

void Cmd_ReleaseTempMovie(Game& g, const CommandLine&) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    Layer(g, LayerBackground).flags = 1;
    Layer(g, LayerBackground).rate = 0;
}

void Cmd_MovieScript_SetReturnFrame(Game& g, const CommandLine& c) { g.movie.TempMovieState.returnFrame = c.ints[0]; }

void Cmd_StartTempMovie(Game& g, const CommandLine&) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    g.GameMode = ModeMovieMenu;
    UpdateMenuState(g, 8);
    // These two survive TempMovie_LeaveForMenuJump, while TempMovie_Clear zeroes them.
    g.movie.TempMovieState.block = g.script.CurrentBlock;
    g.movie.TempMovieState.counter = g.script.CommandCounter;
    Layer(g, LayerMenu).level = 0;
}

void Cmd_MovieScript_SetSound(Game& g, const CommandLine& c) {
    // The integers are entry, once, line and raw, in that order; a line outside 0..4 is ignored.
    MovieLine_Start(g, c.ints[0], c.ints[1], c.ints[2], c.strings[0], c.ints[3] != 0);
}

void Cmd_MovieScript_StopLine(Game& g, const CommandLine& c) { MovieLine_Stop(g, c.ints[0]); }

void Cmd_MovieScript_StopALL(Game& g, const CommandLine&) {
    for (int line = 0; line < kMovieLineCount; ++line) MovieLine_Stop(g, line);
}
