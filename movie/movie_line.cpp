// The five movie-script sound lines: raw PCM from any archive, or Ogg Vorbis from the snd folder.
#include <cstdio>
#include <string>

#include "movie/movie.h"
#include "shell/game.h"
#include "sound/audio_device.h"
#include "sound/sound.h"

namespace {

MovieLineRecord* Line(Game& g, int line) {
    if (line < 0 || line >= kMovieLineCount) return nullptr;
    return &g.movie.MovieLine[line];
}

// Level and switch of an Ogg line. Line 0 follows the effects, as its raw sounds and the option
// screen's line-0 volume already do, rather than a level nothing ever sets.
void OggLevel(const SoundSettings& s, int line, int32_t& level, bool& on) {
    switch (line) {
    case 1: level = s.musicLevel; on = s.musicOn != 0; break;
    case 3: level = s.voiceLevel[0]; on = s.voiceOn[0] != 0; break;
    case 4: level = s.voiceLevel[1]; on = s.voiceOn[1] != 0; break;
    default: level = s.effectLevel; on = s.effectsOn != 0; break;
    }
}

}  // namespace

void MovieLine_Start(Game& g, int entry, int once, int line, const char* name, bool raw) {
    MovieLineRecord* l = Line(g, line);
    if (!l) return;
    l->entry = entry;
    l->once = once;
    std::snprintf(l->name, sizeof l->name, "%s", name ? name : "");
    MovieLine_Stop(g, line);
    const SoundSettings& s = g.sound.settings;
    if (raw) {
        SoundBufferPtr b = RawSound_LoadPath(g, l->name, entry);
        if (!b) return;
        b->SetVolume(MusicVolumeFor(s.effectLevel));
        b->Play(once == 0);
        if (!s.effectsOn) b->SetVolume(kVolumeMin);
        l->buffer = std::move(b);
        return;
    }
    int32_t level = 0;
    bool on = true;
    OggLevel(s, line, level, on);
    SoundBufferPtr b = OggSound_StartLine(g, std::string("snd\\") + l->name, entry, VoiceVolumeFor(level), line);
    if (!b) return;
    if (!on) b->SetVolume(kVolumeMin);
    l->buffer = std::move(b);
}

void MovieLine_Stop(Game& g, int line) {
    MovieLineRecord* l = Line(g, line);
    if (!l || !l->buffer) return;
    l->buffer->Release();
    l->buffer.reset();
}

uint32_t MovieLine_Position(Game& g, int line) {
    MovieLineRecord* l = Line(g, line);
    return l && l->buffer ? l->buffer->Position() : 0;
}

void MovieLine_PauseAll(Game& g) {
    for (MovieLineRecord& l : g.movie.MovieLine)
        if (l.buffer) l.buffer->Stop();
}

void MovieLine_ResumeAll(Game& g) {
    const SoundSettings& s = g.sound.settings;
    for (int i = 0; i < kMovieLineCount; ++i) {
        MovieLineRecord& l = g.movie.MovieLine[i];
        if (!l.buffer) continue;
        const uint32_t position = l.buffer->Position();
        if ((i == 0 && !s.effectsOn) || (i == 3 && !s.voiceOn[0]) || (i == 4 && !s.voiceOn[1]))
            l.buffer->SetVolume(kVolumeMin);
        // A line that had finished stands at 0 and stays quiet; the rest go on once from where
        // they were.
        if (position != 0) l.buffer->Play(false);
    }
}

void MovieLine_SetVolume(Game& g, int line, int32_t hundredthsOfDb) {
    MovieLineRecord* l = Line(g, line);
    if (!l || !l->buffer) return;
    l->buffer->SetVolume(hundredthsOfDb < kVolumeMin ? kVolumeMin : hundredthsOfDb > kVolumeMax ? kVolumeMax : hundredthsOfDb);
}
