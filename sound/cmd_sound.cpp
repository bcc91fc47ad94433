// The script's sound commands and the voice replay of the message window.
#include "script/commands.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "ui/input.h"

namespace {

bool CtrlHeld(Game& g) { return g.platform.input && g.platform.input->KeyDown(Key::Control); }

// Mode 1's fade, used when a mode outside 0..2 finds no earlier duration to reuse.
constexpr int32_t kDefaultFadeMs = 3500;

bool MessageIsNew(Game& g) {
    const int block = g.script.CurrentBlock - 100;
    const int number = g.script.MessageNumber;
    if (block < 0 || block >= kReadFlagBlocks || number < 0 || number >= kReadFlagBytes) return true;
    return g.ui.ReadFlags[block][number] == 0;
}

void SetVoice(Game& g, const CommandLine& c, bool ex) {
    const int entry = c.ints[0], character = c.ints[1];
    HistoryEntry& h = g.ui.History[0];
    h.voiceEntry = entry;
    h.voiceCharacter = character;
    h.voicePan = c.ints[2];
    if (g.ui.SkipMode) return;
    if (character < 0 || character >= kVoiceCharacters) return;
    if (CtrlHeld(g)) {
        // Skipping by key: only a voice the reader has not heard yet gets through.
        if (!(MessageIsNew(g) && g.settings.SkipReadOnly == 1 && g.sound.settings.voiceOn[character] == 1)) return;
    }
    // Characters past 2 would land on the looping-effect kind and beyond through "SetCV"'s
    // numbering; they are played as the further characters they are.
    const int kind = (!ex && character <= 2) ? character + 2 : character + 6;
    Sound_Play(g, kind, entry);
}

}  // namespace

void Cmd_SetBGM(Game& g, const CommandLine& c) {
    const int track = c.ints[0];
    if (track == g.sound.CurrentTrack) return;
    Music_Stop(g);
    Sound_Play(g, 0, track);
    g.sound.CurrentTrack = track;
}

void Cmd_StopBGM(Game& g, const CommandLine& c) {
    MusicFadeState& f = g.sound.MusicFade;
    f.fadeState = 1;
    switch (c.ints[0]) {
        case 0: f.fadeDuration = -10000; f.fadeState = 2; break;
        case 1: f.fadeDuration = 3500; break;
        case 2: f.fadeDuration = 2500; break;
        default:
            // Reuse the last fade; with none yet (or mode 0's, which has no length) take mode 1's.
            if (f.fadeDuration <= 0) f.fadeDuration = kDefaultFadeMs;
            break;
    }
    g.sound.CurrentTrack = 0;
    g.ui.AutoWaitStart = int32_t(g.Now());
    if (CtrlHeld(g) || !g.sound.settings.musicOn) Music_Stop(g);
}

void Cmd_SetSE(Game& g, const CommandLine& c) {
    if (g.ui.SkipMode || CtrlHeld(g)) return;
    Sound_Play(g, c.ints[1] == 0 ? 1 : 5, c.ints[0]);
}

void Cmd_StopSE(Game& g, const CommandLine&) { Sound_Stop(g, 2); }

void Cmd_SetCV(Game& g, const CommandLine& c) { SetVoice(g, c, false); }

void Cmd_SetCVEx(Game& g, const CommandLine& c) { SetVoice(g, c, true); }

void Cmd_StopCV(Game& g, const CommandLine&) { Sound_Stop(g, 1); }

void ReplayVoice(Game& g) {
    const int i = g.ui.BacklogIndex;
    if (i < 0 || i >= kHistoryEntries) return;
    const HistoryEntry& h = g.ui.History[i];
    if (h.voiceEntry == 0) return;
    Sound_Stop(g, 1);
    if (h.voiceCharacter >= 0 && h.voiceCharacter < kVoiceCharacters) Sound_Play(g, h.voiceCharacter + 6, h.voiceEntry);
}
