// Video playback: the script commands and the frame update's video operations.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "movie/movie.h"
#include "movie/video_decoder.h"
#include "script/commands.h"
#include "shell/game.h"
#include "sound/sound.h"

namespace {

// LoadMovie opens a file in the platform's single player, StartMovie runs it in the movie window
// layer, and the frame update steps it until it ends or is stopped. VideoOpened guards the calls
// that need an open video, so with no player or a failed open they do nothing. The player reports
// its end once, and either Video_Step or Video_Poll takes that report and releases the video.
VideoDecoder* Player(Game& g) { return g.platform.video; }

// The file for a game path. The path is resolved under the game directory component by
// component, and ".." is refused there, so no script can name a file outside it.
std::optional<std::filesystem::path> VideoFile(Game& g, const std::string& gamePath, std::string& why) {
    if (!g.platform.fs) {
        why = "no game directory";
        return std::nullopt;
    }
    auto p = g.platform.fs->Resolve(gamePath);
    std::error_code ec;
    // The error_code overload does not throw on a file system error; it returns false, and the
    // path is refused like a missing file.
    if (!p || !std::filesystem::is_regular_file(*p, ec)) {
        why = "no such file";
        return std::nullopt;
    }
    return p;
}

}  // namespace

void Video_Release(Game& g) {
    // The lock is recursive, so Cmd_StopMovie can call this while holding it.
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    if (VideoDecoder* v = Player(g)) v->Close();
    g.movie.VideoBuilt = 0;
    g.movie.VideoOpened = 0;
}

void Video_Step(Game& g) {
    VideoDecoder* v = Player(g);
    if (!v || !g.movie.VideoOpened) return;
    v->Step();
    // The flags are tested first because TakeCompletion consumes the report: while the window
    // layer is on, the end is left for Video_Poll.
    if (g.render.Layers[LayerMovieWindow].flags == 0 && v->TakeCompletion()) Video_Release(g);
}

// Hands the caller's mode back until the end is reported, then releases the video and gives 0.
int Video_Poll(Game& g, int mode) {
    VideoDecoder* v = Player(g);
    if (!v || !g.movie.VideoOpened) return mode;
    if (v->TakeCompletion()) {
        Video_Release(g);
        return 0;
    }
    return mode;
}

uint32_t Video_Rewind(Game& g, uint32_t interval) {
    if (VideoDecoder* v = Player(g); v && g.movie.VideoOpened) v->Rewind();
    // The new time is returned even when there is nothing to rewind: 5000 now and an interval of
    // 2000 give 7000.
    return g.Now() + interval;
}

// Level 10 gives -1500 and level 20 gives 0, in hundredths of a decibel.
void Video_SetLevel(Game& g, int level) {
    // The music curve, continued below level 0 (-1 gives -3150, not silence).
    if (VideoDecoder* v = Player(g); v && g.movie.VideoOpened) v->SetVolume(150 * level - 3000);
}

void Cmd_LoadMovie(Game& g, const CommandLine& c) {
    // A name too long for the 260-byte field is cut and still terminated.
    std::snprintf(g.movie.VideoFileName, sizeof g.movie.VideoFileName, "snd\\%s", c.strings[0]);
    VideoDecoder* v = Player(g);
    // A video still open gives way: one player, one video.
    if (v) v->Close();
    g.movie.VideoBuilt = 1;
    g.movie.VideoOpened = 0;
    // This reason stands only when there is no player; otherwise a failing VideoFile or Open
    // supplies its own.
    std::string why = "no video player on this platform";
    if (v) {
        if (auto file = VideoFile(g, g.movie.VideoFileName, why)) g.movie.VideoOpened = v->Open(*file, why) ? 1 : 0;
    }
    if (!g.movie.VideoOpened)
        std::fprintf(stderr, "advplayer: cannot play video %s: %s\n", g.movie.VideoFileName, why.c_str());
}

void Cmd_StartMovie(Game& g, const CommandLine& c) {
    LayerRecord& r = g.render.Layers[LayerMovieWindow];
    {
        // The lock covers just the layer fields and is dropped before the music stops and Run
        // decodes the first frame.
        std::lock_guard<std::recursive_mutex> lock(g.StateLock);
        r.flags = 1;
        r.x = c.ints[0];
        r.y = c.ints[1];
        r.width = c.ints[2];
        r.height = c.ints[3];
        // A fifth argument of 1 gives flags 2, 2 gives flags 4, and other values keep 1.
        if (c.ints[4] == 1) r.flags = 2;
        else if (c.ints[4] == 2) r.flags = 4;
        // The rate holds a due time and the level its interval: 1000 now and an interval of 500
        // store 1500 and 500. The sum is unsigned, so a wrapping clock does not overflow.
        r.rate = int32_t(g.Now() + uint32_t(c.ints[5]));
        r.level = c.ints[5];
    }
    Music_Stop(g);
    if (VideoDecoder* v = Player(g); v && g.movie.VideoOpened) {
        std::string why;
        if (!v->Run(r.x, r.y, r.width, r.height, why)) {
            // Clearing this keeps the later volume, step and rewind calls away from a video that
            // never started.
            g.movie.VideoOpened = 0;
            std::fprintf(stderr, "advplayer: cannot play video %s: %s\n", g.movie.VideoFileName, why.c_str());
        }
    }
    const SoundSettings& s = g.sound.settings;
    // Music switched off maps to level -1, which is very quiet but not the minimum volume.
    Video_SetLevel(g, s.musicOn ? ClampedLevel(s.musicLevel) : -1);
}

void Cmd_StopMovie(Game& g, const CommandLine&) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    Video_Release(g);
    g.render.Layers[LayerMovieWindow].flags = 0;
}

// Returns to script mode without closing the video or touching its layer; Cmd_StopMovie does both.
void Cmd_EndMovie(Game& g, const CommandLine&) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    g.GameMode = ModeScript;
    std::memset(g.ui.ValueItem, 0, sizeof g.ui.ValueItem);
}
