/*
 * Edits the sound settings on a copy while sending music changes, and level changes for effects
 * and voices that are on, to the sound straight away. OK stores the copy; Cancel drops it and sets
 * the music again from the live settings, which stay untouched until OK. Role turns a control id
 * into its meaning, and the click, slide and query methods go through it, so only the id tables
 * know the numbering of the two dialogs.
 */
#include "ui/sound_dialog.h"

#include <algorithm>
#include <cstdio>

#include "movie/movie.h"
#include "shell/game.h"
#include "shell/startup.h"
#include "sound/sound.h"
#include "ui/menu_dialogs.h"

namespace {

constexpr int kOk = 1, kCancel = 2;
// Raw volume given to the music when the three-voice dialog has it switched off; the two-voice
// dialog pauses the music instead.
constexpr int32_t kSilent = -10000;

// Control ids of one dialog. The voice arrays are indexed by character, with 0 where the dialog
// has no such voice.
struct Ids {
    int musicSwitch, musicSlider, effectSwitch, effectSlider;
    int voiceSwitch[3], voiceSlider[3];
};
// The same number means different things in the two tables: 1005 is the first voice's slider in
// 106 but the music switch in 109. An id must therefore be looked up in the table that three_
// selects.
constexpr Ids kIds106 = {1001, 1000, 1002, 1003, {1004, 1006, 0}, {1005, 1007, 0}};
constexpr Ids kIds109 = {1005, 1006, 1010, 1011, {1012, 1008, 1015}, {1014, 1009, 1013}};

uint8_t Flipped(uint8_t v) { return v ? 0 : 1; }

}  // namespace

// The default videoLevel captures the game by reference, as g_ does, so the game must outlive this
// object.
SoundDialogLogic::SoundDialogLogic(Game& g, bool threeVoices)
    : videoLevel([&g](int level) { Video_SetLevel(g, level); }), g_(g), three_(threeVoices), copy_(g.sound.settings) {}

SoundControlRole SoundDialogLogic::Role(int id) const {
    const Ids& ids = three_ ? kIds109 : kIds106;
    if (id == ids.musicSwitch) return {SoundControl::MusicSwitch, 0};
    if (id == ids.musicSlider) return {SoundControl::MusicSlider, 0};
    if (id == ids.effectSwitch) return {SoundControl::EffectSwitch, 0};
    if (id == ids.effectSlider) return {SoundControl::EffectSlider, 0};
    // Stopping at Voices() keeps the 0 entries of dialog 106 out of the search, so id 0 gives
    // None.
    for (int c = 0; c < Voices(); ++c) {
        if (id == ids.voiceSwitch[c]) return {SoundControl::VoiceSwitch, c};
        if (id == ids.voiceSlider[c]) return {SoundControl::VoiceSlider, c};
    }
    return {};
}

int SoundDialogLogic::IdOf(SoundControl kind, int voice) const {
    const Ids& ids = three_ ? kIds109 : kIds106;
    // Keeps the index within the voices this dialog has: voice 2 in dialog 106 becomes 1 and
    // yields that voice's id.
    const int c = std::clamp(voice, 0, Voices() - 1);
    switch (kind) {
        case SoundControl::MusicSwitch: return ids.musicSwitch;
        case SoundControl::MusicSlider: return ids.musicSlider;
        case SoundControl::EffectSwitch: return ids.effectSwitch;
        case SoundControl::EffectSlider: return ids.effectSlider;
        case SoundControl::VoiceSwitch: return ids.voiceSwitch[c];
        case SoundControl::VoiceSlider: return ids.voiceSlider[c];
        case SoundControl::None: break;
    }
    return 0;
}

// False for the three-voice dialog even in ModeVideo, so there the music calls are used in every
// mode.
bool SoundDialogLogic::VideoMode() const { return !three_ && g_.GameMode == ModeVideo; }
bool SoundDialogLogic::FadeRunning() const { return g_.sound.MusicFade.fadeState != 0; }

// Makes the copy's new music switch audible. The three-voice dialog changes only the volume, video
// mode sends the level or 0, and otherwise the track is resumed or paused.
void SoundDialogLogic::MusicSwitched() {
    if (three_) {
        if (copy_.musicOn) Sound_SetVolume(g_, 0, copy_.musicLevel);
        else Music_SetRawVolume(g_, kSilent);
        return;
    }
    if (VideoMode()) {
        videoLevel(copy_.musicOn ? copy_.musicLevel : 0);
        return;
    }
    // A fading track is on its way out; switching must not bring it back or cut it short.
    if (FadeRunning()) return;
    if (copy_.musicOn) {
        Music_Resume(g_);
        Sound_SetVolume(g_, 0, copy_.musicLevel);
    } else {
        Music_Pause(g_);
    }
}

// With music off, a moved slider changes only the copy; the new level is sent when the switch goes
// on again. The three-voice dialog sends it even during a fade.
void SoundDialogLogic::MusicSlid() {
    if (!copy_.musicOn) return;
    if (VideoMode()) videoLevel(copy_.musicLevel);
    else if (three_ || !FadeRunning()) Sound_SetVolume(g_, 0, copy_.musicLevel);
}

void SoundDialogLogic::Click(int id) {
    if (id == kOk) {
        // Only the settings are stored here. Music changes were sent as they were made, apart from
        // those held back during a fade.
        g_.sound.settings = copy_;
        result_ = kOk;
        return;
    }
    if (id == kCancel) {
        Cancel();
        return;
    }
    const SoundControlRole r = Role(id);
    switch (r.kind) {
        case SoundControl::MusicSwitch:
            copy_.musicOn = Flipped(copy_.musicOn);
            MusicSwitched();
            break;
        // Effect and voice switches change just the copy; unlike the music switch they make no
        // sound call.
        case SoundControl::EffectSwitch: copy_.effectsOn = Flipped(copy_.effectsOn); break;
        case SoundControl::VoiceSwitch: copy_.voiceOn[r.voice] = Flipped(copy_.voiceOn[r.voice]); break;
        default: break;
    }
}

void SoundDialogLogic::Slide(int id, int value) {
    // A position of 25 is stored as 20 and -3 as 0, and that held value is also what the sound
    // calls receive.
    const int v = std::clamp(value, 0, 20);
    const SoundControlRole r = Role(id);
    switch (r.kind) {
        case SoundControl::MusicSlider:
            copy_.musicLevel = v;
            MusicSlid();
            break;
        case SoundControl::EffectSlider:
            copy_.effectLevel = v;
            // The second argument picks what is changed: 0 for music, 1 for effects and 2 for
            // voice in this class.
            if (copy_.effectsOn) Sound_SetVolume(g_, 1, v);
            break;
        case SoundControl::VoiceSlider:
            copy_.voiceLevel[r.voice] = v;
            // Only the voice of the character whose line is playing gets louder or softer.
            if (copy_.voiceOn[r.voice] && g_.ui.History[0].voiceCharacter == r.voice) Sound_SetVolume(g_, 2, v);
            break;
        default: break;
    }
}

// Takes the same routes as MusicSwitched but reads the live settings, so no earlier level has to
// be saved. In video mode, live music that is off at level 12 sends 0.
void SoundDialogLogic::Cancel() {
    const SoundSettings& live = g_.sound.settings;
    if (VideoMode()) {
        videoLevel(live.musicOn ? live.musicLevel : 0);
    } else if (three_) {
        if (live.musicOn) Sound_SetVolume(g_, 0, live.musicLevel);
        else Music_SetRawVolume(g_, kSilent);
    } else if (live.musicOn) {
        Music_Resume(g_);
        Sound_SetVolume(g_, 0, live.musicLevel);
    } else {
        Music_Pause(g_);
    }
    result_ = kCancel;
}

// Sliders and unknown ids give false, as Position gives 0 for ids that are not sliders.
bool SoundDialogLogic::Checked(int id) const {
    const SoundControlRole r = Role(id);
    switch (r.kind) {
        case SoundControl::MusicSwitch: return copy_.musicOn != 0;
        case SoundControl::EffectSwitch: return copy_.effectsOn != 0;
        case SoundControl::VoiceSwitch: return copy_.voiceOn[r.voice] != 0;
        default: return false;
    }
}

int SoundDialogLogic::Position(int id) const {
    const SoundControlRole r = Role(id);
    switch (r.kind) {
        case SoundControl::MusicSlider: return copy_.musicLevel;
        case SoundControl::EffectSlider: return copy_.effectLevel;
        case SoundControl::VoiceSlider: return copy_.voiceLevel[r.voice];
        default: return 0;
    }
}

std::string SoundDialogLogic::Text(int id) const {
    const SoundControlRole r = Role(id);
    const bool on = Checked(id);
    switch (r.kind) {
        case SoundControl::MusicSwitch: return on ? "BGM ON" : "BGM OFF";
        case SoundControl::EffectSwitch: return on ? "SE ON" : "SE OFF";
        case SoundControl::VoiceSwitch: {
            const char* raw = g_.shell.VoiceNames[r.voice];
            // The size is taken from the array itself, because sizeof raw would be the size of a
            // pointer.
            const std::string name = Cp932ToUtf8(raw, sizeof g_.shell.VoiceNames[r.voice]);
            // Dialog 106's voice boxes keep showing the bare names.
            if (!three_) return name;
            return name + (on ? " ON" : " OFF");
        }
        default: return {};
    }
}

bool OpenSoundDialog(Game& g) {
    // A third voice name that is not empty selects dialog 109.
    const bool three = g.shell.VoiceNames[2][0] != 0;
    g.ui.KeyUpSeen = 0;
    SoundDialogLogic d(g, three);
    // Cancel is run here only when the view has not already ended the logic, and it also puts the
    // music back.
    if (!RunSoundDialogView(g, d) || !d.Ended()) d.Cancel();
    g.ui.KeyUpSeen = 1;
    return true;
}
