#pragma once
// Sound settings dialogs 106 (music, effects, two voices) and 109 (three voices): a working copy
// of the sound settings, with music and effect changes heard at once on what is playing.
#include <functional>
#include <string>

#include "sound/sound_state.h"

struct Game;

enum class SoundControl { None, MusicSwitch, MusicSlider, EffectSwitch, EffectSlider, VoiceSwitch, VoiceSlider };

struct SoundControlRole {
    SoundControl kind = SoundControl::None;
    int voice = 0;  // the character of a voice switch or slider
};

class SoundDialogLogic {
public:
    // Dialog 109 when `threeVoices`, else 106. Takes the working copy from the live settings.
    SoundDialogLogic(Game& g, bool threeVoices);
    int Id() const { return three_ ? 109 : 106; }
    int Voices() const { return three_ ? 3 : 2; }

    // What a control id of this dialog is (None for ids it does not have).
    SoundControlRole Role(int id) const;
    // The id of a control of this dialog: the switch or slider of a kind (and voice).
    int IdOf(SoundControl kind, int voice = 0) const;

    void Click(int id);              // a check box, or OK (1) / Cancel (2)
    void Slide(int id, int value);   // a slider moved; positions outside 0..20 are held to it
    void Cancel();                   // as the Cancel button: the music as it was before

    bool Checked(int id) const;
    int Position(int id) const;
    std::string Text(int id) const;  // the check box's text as it reads now
    const SoundSettings& Copy() const { return copy_; }
    bool Ended() const { return result_ != 0; }
    int Result() const { return result_; }

    // The video's sound level (Video_SetLevel); tests may listen in.
    std::function<void(int level)> videoLevel;

private:
    bool VideoMode() const;
    bool FadeRunning() const;
    void MusicSwitched();
    void MusicSlid();

    Game& g_;
    bool three_;
    SoundSettings copy_;
    int result_ = 0;
};

// Draws the dialog in the game window until it ends; false when there is no window.
bool RunSoundDialogView(Game& g, SoundDialogLogic& d);
