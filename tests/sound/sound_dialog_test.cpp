// Sound settings dialogs 106 and 109: the working copy, what is heard while a control moves, and
// what Cancel puts back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "script/commands.h"
#include "sound/audio_device.h"
#include "sound/sound.h"
#include "sound_fixtures.h"
#include "ui/input.h"
#include "ui/menu_dialogs.h"
#include "ui/sound_dialog.h"

using namespace soundtest;

namespace {

// Works out at -1500. The same formula gives 0 at level 20 and -2400 at level 4, so each level is
// a step of 150.
constexpr int32_t kLevel10 = 150 * 10 - 3000;

// Every test begins with music already playing, because the dialog logic acts on a live buffer and
// the checks read that buffer's volume and play state back.
class SoundDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        sg.WriteRawArchive("data03.odn", {RawPcm(4000, 1000), RawPcm(4000, 2000)});
        sg.WriteRawArchive("data04.odn", {RawPcm(2000, 500), RawPcm(2000, 700)});
        const auto voice = MakeVoice(1.0);
        // One voice archive for each of characters 0 to 2, the three that dialog 109 has switches
        // for.
        for (int c = 0; c < 3; ++c) sg.WriteVoiceArchive(c, {voice, voice});
        sg.Start();
        // Has to follow sg.Start(), since g() dereferences a game pointer that is null until then.
        // The assertion keeps a test body from running with no buffer for Music() to dereference.
        Sound_Play(g(), 0, 1);
        ASSERT_TRUE(g().sound.MusicBuffer);
    }
    Game& g() { return sg.g(); }
    SoundBuffer& Music() { return *g().sound.MusicBuffer; }
    SoundGame sg;
};

// Dialog 109 switches music off through the volume alone and leaves the buffer running, so Cancel
// only has to put the live level's volume back.
TEST_F(SoundDialogTest, MusicSwitchedOffInDialog109ThenCancelIsHeardAgainAtItsLevel) {
    SoundDialogLogic d(g(), true);
    d.Click(1005);
    // Well below level 0, which would still be -3000.
    EXPECT_EQ(Music().Volume(), -10000);
    EXPECT_EQ(d.Text(1005), "BGM OFF");
    EXPECT_TRUE(Music().Playing()) << "silenced, not stopped";
    d.Click(2);
    EXPECT_EQ(Music().Volume(), kLevel10);
    EXPECT_EQ(g().sound.settings.musicOn, 1);
    EXPECT_EQ(d.Result(), 2);
}

// Takes both dialogs through the same steps. Control ids come from IdOf because they differ: the
// music switch is 1001 in dialog 106 and 1005 in 109.
TEST_F(SoundDialogTest, SlidersAreHeardAtOnceOnlyWhileTheirChannelIsOn) {
    for (bool three : {false, true}) {
        SCOPED_TRACE(three ? 109 : 106);
        // The first pass ends with OK at level 4, so the settings and the buffer's volume both
        // have to go back to their start before the second pass.
        g().sound.settings = SoundSettings{};
        Sound_SetVolume(g(), 0, 10);
        SoundDialogLogic d(g(), three);
        const int musicSlider = d.IdOf(SoundControl::MusicSlider), musicSwitch = d.IdOf(SoundControl::MusicSwitch);
        d.Slide(musicSlider, 20);
        EXPECT_EQ(Music().Volume(), 0);
        d.Slide(musicSlider, 99);  // held to the slider's range
        EXPECT_EQ(d.Position(musicSlider), 20);
        d.Click(musicSwitch);  // off
        // Read back instead of being compared with a constant, because the dialogs switch off
        // differently: 109 drops the volume to -10000, while 106 pauses the buffer.
        const int32_t off = Music().Volume();
        d.Slide(musicSlider, 4);
        EXPECT_EQ(Music().Volume(), off) << "a switched-off channel stays as it is";
        d.Click(musicSwitch);  // on again at the slider's level
        EXPECT_EQ(Music().Volume(), 150 * 4 - 3000);
        EXPECT_TRUE(Music().Playing());
        d.Click(1);
        EXPECT_EQ(g().sound.settings.musicLevel, 4);
    }
}

// Dialog 106 stops the buffer where 109 would mute it, so Cancel has to restore the play state as
// well as the volume.
TEST_F(SoundDialogTest, Dialog106PausesAndResumesTheMusicAndCancelPutsItBack) {
    SoundDialogLogic d(g(), false);
    EXPECT_EQ(d.Text(1001), "BGM ON");
    d.Click(1001);
    EXPECT_FALSE(Music().Playing());
    EXPECT_EQ(d.Text(1001), "BGM OFF");
    d.Click(1001);
    EXPECT_TRUE(Music().Playing());
    // Resuming must keep the loop flag, or the track would end after its current round.
    EXPECT_TRUE(Music().Looping());
    d.Click(1001);
    d.Cancel();
    EXPECT_TRUE(Music().Playing()) << "music was on before the dialog";
    EXPECT_EQ(Music().Volume(), kLevel10);

    // With music off before the dialog, Cancel pauses what a switch brought back.
    g().sound.settings.musicOn = 0;
    // The dialog copies the settings when it is built, so musicOn must be 0 before this line for
    // the next click to mean "on".
    SoundDialogLogic off(g(), false);
    off.Click(1001);
    EXPECT_TRUE(Music().Playing());
    off.Click(2);
    EXPECT_FALSE(Music().Playing());
    EXPECT_EQ(g().sound.settings.musicOn, 0);
}

// While a fade is running, the dialog changes neither the volume nor the play state. Only its
// working copy takes the new switch and level.
TEST_F(SoundDialogTest, Dialog106LeavesAFadingTrackAlone) {
    Cmd_StopBGM(g(), [] {
        CommandLine l;
        l.ints[0] = 2;
        return l;
    }());
    // Without a running fade, the checks below would say nothing about this case.
    ASSERT_NE(g().sound.MusicFade.fadeState, 0);
    const int32_t fading = Music().Volume();
    SoundDialogLogic d(g(), false);
    d.Click(1001);
    d.Slide(1000, 18);
    EXPECT_TRUE(Music().Playing());
    EXPECT_EQ(Music().Volume(), fading);
    EXPECT_EQ(d.Copy().musicOn, 0) << "the copy changes all the same";
    EXPECT_EQ(d.Copy().musicLevel, 18);
}

// In video mode the switch and slider send levels to the videoLevel callback and never touch the
// music buffer. The five actions give four calls, since the slide to 7 comes while the switch is
// off and is only reported by the next click.
TEST_F(SoundDialogTest, Dialog106InVideoModeSetsTheVideosSoundInstead) {
    g().GameMode = ModeVideo;
    // Declared before the dialog, so it outlives the callback that captures it by reference.
    std::vector<int> video;
    SoundDialogLogic d(g(), false);
    d.videoLevel = [&](int level) { video.push_back(level); };
    const int32_t music = Music().Volume();
    d.Click(1001);     // off: level 0, which the video plays at -3000, not silence
    d.Slide(1000, 7);  // off: nothing
    d.Click(1001);     // on: the slider's level
    d.Slide(1000, 12);
    d.Cancel();        // back to the live level
    EXPECT_EQ(video, (std::vector<int>{0, 7, 12, 10}));
    EXPECT_EQ(Music().Volume(), music);
    EXPECT_TRUE(Music().Playing());
}

// A voice slider is heard at once only if the voice now playing belongs to its character, which is
// read from History[0].voiceCharacter.
TEST_F(SoundDialogTest, AVoiceSliderChangesOnlyTheVoiceOfItsOwnCharacter) {
    ASSERT_TRUE(Sound_Play(g(), 6 + 0, 1));
    g().ui.History[0].voiceCharacter = 0;
    ASSERT_TRUE(g().sound.VoiceBuffer);
    const int32_t before = g().sound.VoiceBuffer->Volume();
    for (bool three : {false, true}) {
        SoundDialogLogic d(g(), three);
        d.Slide(d.IdOf(SoundControl::VoiceSlider, 1), 3);
        EXPECT_EQ(g().sound.VoiceBuffer->Volume(), before) << (three ? 109 : 106);
        d.Slide(d.IdOf(SoundControl::VoiceSlider, 0), 3);
        // Voice levels follow their own formula: level 3 gives -1700, and level 10 gives -1000.
        EXPECT_EQ(g().sound.VoiceBuffer->Volume(), 100 * 3 - 2000);
        // Channel 2 is the voice of character 0. Back at level 10, its volume equals `before`
        // again for the second pass.
        Sound_SetVolume(g(), 2, 10);
    }
}

// Checks that Role and IdOf are inverses for each listed control, and that one click changes text
// and check mark. Dialog 106 shows the bare voice name in both states, so there only Checked tells
// them apart.
TEST_F(SoundDialogTest, ControlsOfEachDialogAndTheirTexts) {
    std::strcpy(g().shell.VoiceNames[0], "Ann");
    std::strcpy(g().shell.VoiceNames[1], "Bea");
    std::strcpy(g().shell.VoiceNames[2], "Cid");
    const struct {
        bool three;
        int id;
        SoundControl kind;
        int voice;
        const char* on;
        const char* off;
    } cases[] = {
        {false, 1001, SoundControl::MusicSwitch, 0, "BGM ON", "BGM OFF"},
        {false, 1002, SoundControl::EffectSwitch, 0, "SE ON", "SE OFF"},
        {false, 1004, SoundControl::VoiceSwitch, 0, "Ann", "Ann"},
        {false, 1006, SoundControl::VoiceSwitch, 1, "Bea", "Bea"},
        {true, 1005, SoundControl::MusicSwitch, 0, "BGM ON", "BGM OFF"},
        {true, 1010, SoundControl::EffectSwitch, 0, "SE ON", "SE OFF"},
        {true, 1012, SoundControl::VoiceSwitch, 0, "Ann ON", "Ann OFF"},
        {true, 1008, SoundControl::VoiceSwitch, 1, "Bea ON", "Bea OFF"},
        {true, 1015, SoundControl::VoiceSwitch, 2, "Cid ON", "Cid OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Built anew for each row and never confirmed with OK, so every row starts from the same
        // live settings with its switch on.
        SoundDialogLogic d(g(), c.three);
        EXPECT_EQ(d.Role(c.id).kind, c.kind);
        EXPECT_EQ(d.Role(c.id).voice, c.voice);
        EXPECT_EQ(d.IdOf(c.kind, c.voice), c.id);
        EXPECT_EQ(d.Text(c.id), c.on);
        d.Click(c.id);
        EXPECT_EQ(d.Text(c.id), c.off);
        EXPECT_FALSE(d.Checked(c.id));
    }
    // The sliders of each dialog, by voice.
    SoundDialogLogic two(g(), false), three(g(), true);
    EXPECT_EQ(two.IdOf(SoundControl::VoiceSlider, 1), 1007);
    EXPECT_EQ(three.IdOf(SoundControl::VoiceSlider, 0), 1014);
    EXPECT_EQ(three.IdOf(SoundControl::VoiceSlider, 2), 1013);
    // Id 1015 exists only in dialog 109, so dialog 106 gives it no role.
    EXPECT_EQ(two.Role(1015).kind, SoundControl::None);
}

TEST_F(SoundDialogTest, TheMenuCommandPicksTheDialogByTheThirdVoiceName) {
    const struct {
        const char* third;
        // The ids must match the dialog that opens: 1006 is a voice switch in 106 but the music
        // slider in 109.
        int dialog, musicSlider, voiceSwitch;
    } cases[] = {{"", 106, 1000, 1006}, {"Cid", 109, 1006, 1008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        std::strcpy(g().shell.VoiceNames[2], c.third);
        g().sound.settings = SoundSettings{};
        sg.hp->dialogs.log.clear();
        // Queued before the command runs, because RunCommand returns only once the dialog has
        // closed. The script slides the music to 25, switches voice 1 off and presses OK.
        sg.hp->dialogs.queued = {{DialogAction::Slider, c.musicSlider, 25},
                                 {DialogAction::Click, c.voiceSwitch, 0},
                                 {DialogAction::Click, 1, 0}};
        EXPECT_TRUE(RunCommand(g(), 40005));
        const std::string id = std::to_string(c.dialog);
        EXPECT_EQ(sg.hp->dialogs.log, (std::vector<std::string>{"open " + id, "close " + id}));
        EXPECT_EQ(g().sound.settings.musicLevel, 20) << "the slider holds a position to its range";
        EXPECT_EQ(g().sound.settings.voiceOn[1], 0);
        // The slider stopped at 20, and 150 * 20 - 3000 = 0.
        EXPECT_EQ(Music().Volume(), 0);
    }
}

TEST_F(SoundDialogTest, OkKeepsTheCopyAndCancelDropsIt) {
    SoundDialogLogic d(g(), true);
    d.Click(1008);
    d.Slide(1011, 3);
    d.Click(1);
    EXPECT_EQ(g().sound.settings.voiceOn[1], 0);
    EXPECT_EQ(g().sound.settings.effectLevel, 3);
    SoundDialogLogic c(g(), true);
    // The first dialog's OK left voice 1 off, so this click turns it on in the copy. The 0 checked
    // after Cancel shows that the change was dropped.
    c.Click(1008);
    c.Click(2);
    EXPECT_EQ(g().sound.settings.voiceOn[1], 0);
    // Without a window the menu command counts as Cancel and hands the keys back.
    g().ui.KeyUpSeen = 0;
    EXPECT_TRUE(OpenSoundDialog(g()));
    EXPECT_EQ(g().ui.KeyUpSeen, 1);
}

}  // namespace
