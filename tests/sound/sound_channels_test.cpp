// Music, effect slots and voices as the script and the reader drive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <tuple>

#include "script/commands.h"
#include "sound/audio_device.h"
#include "sound/sound.h"
#include "sound_fixtures.h"
#include "ui/input.h"

using namespace soundtest;

namespace {

// Fills the first three integer arguments, which the commands read by position: SetBGM takes the
// track, StopBGM the mode, SetSE the entry and a loop flag, and SetCV and SetCVEx the entry, the
// character and the pan.
CommandLine Args(int a = 0, int b = 0, int c = 0) {
    CommandLine l;
    l.ints[0] = a;
    l.ints[1] = b;
    l.ints[2] = c;
    return l;
}

using Start = std::tuple<int, int, int>;  // kind, entry, volume

// Runs a game on small generated archives with a headless clock, keyboard and mixer. What the
// sound code did is read from three places: the buffers held in g().sound, the audio event log,
// and started, which the OnSoundStarted hook fills in order.
class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::vector<uint8_t>> music, effects;
        // Each track has its own base level, 1000 for track 0, 2000 for track 1 and so on, so a
        // mixed sample shows which track is heard.
        for (int k = 0; k < 4; ++k) music.push_back(RawPcm(4000, int16_t(1000 * (k + 1))));
        for (int k = 0; k < 6; ++k) effects.push_back(RawPcm(2000, int16_t(500 * (k + 1))));
        sg.WriteRawArchive("data03.odn", music);
        sg.WriteRawArchive("data04.odn", effects);
        const auto voice = MakeVoice(0.2);
        // One voice archive for each of characters 0 to 3, with entries 0 to 2 in each.
        for (int c = 0; c < 4; ++c) sg.WriteVoiceArchive(c, {voice, voice, voice});
        sg.Start();
        // Set after Start, so the list holds what the test itself starts. It captures this, so the
        // fixture must outlive the game's sounds.
        g().sound.OnSoundStarted = [this](int kind, int entry, int volume) { started.emplace_back(kind, entry, volume); };
    }

    Game& g() { return sg.g(); }
    // Holds the key down until it is called again with false.
    void Ctrl(bool down) { sg.hp->input.keys[int(Key::Control)] = down; }
    // Moves the clock and nothing else; a fade takes effect when Music_UpdateFade is called
    // afterwards.
    void Advance(uint32_t ms) { sg.hp->clock.Advance(ms); }
    int Creates() { return sg.CountEvents(AudioEventType::Create); }
    // Searches the event log for this buffer's id. A test usually still holds its own pointer to
    // the buffer, so the pointer cannot show that the game has let go of it.
    bool Released(const SoundBufferPtr& b) {
        for (const auto& e : sg.EventsOf(b->Id()))
            if (e.type == AudioEventType::Release) return true;
        return false;
    }
    // Mixing one frame also moves playback on by one frame, so two calls in a row read successive
    // samples.
    int16_t MixedLeft() { return sg.hp->audio.MixFrames(1)[0]; }

    SoundGame sg;
    std::vector<Start> started;
};

}  // namespace

TEST_F(ChannelTest, SetBGMLeavesTheTrackPlayingAndStartsItAgainAfterStopBGM) {
    Cmd_SetBGM(g(), Args(0));
    EXPECT_EQ(Creates(), 0) << "track 0 at start is the current track";

    Cmd_SetBGM(g(), Args(2));
    ASSERT_TRUE(g().sound.MusicBuffer);
    const SoundBufferPtr first = g().sound.MusicBuffer;
    EXPECT_TRUE(first->Playing());
    EXPECT_TRUE(first->Looping());
    // The track asked for equals CurrentTrack, so the command returns with the same buffer and
    // creates nothing.
    Cmd_SetBGM(g(), Args(2));
    EXPECT_EQ(g().sound.MusicBuffer, first) << "not restarted";
    EXPECT_EQ(Creates(), 1);

    // Mode 1 only begins a fade, but CurrentTrack goes to 0 at once. That is why the same track
    // can be asked for again below and starts in a new buffer while the old one has not faded out.
    Cmd_StopBGM(g(), Args(1));
    EXPECT_EQ(g().sound.CurrentTrack, 0);
    Cmd_SetBGM(g(), Args(2));
    EXPECT_NE(g().sound.MusicBuffer, first);
    EXPECT_TRUE(Released(first));
    EXPECT_TRUE(g().sound.MusicBuffer->Playing());
    // Music volume is 150 for each level below 20, so level 10 gives (10 - 20) * 150 = -1500. The
    // two starts are the first one and the one after StopBGM; the repeated command added none.
    EXPECT_EQ(started, (std::vector<Start>{{0, 2, -1500}, {0, 2, -1500}}));
}

TEST_F(ChannelTest, StopBGMModes) {
    Cmd_SetBGM(g(), Args(1));
    Cmd_StopBGM(g(), Args(0));
    EXPECT_TRUE(g().sound.MusicBuffer) << "mode 0 waits for the next frame";
    // The buffer of a mode 0 stop is let go by the per-frame update, not by the command.
    Music_UpdateFade(g());
    EXPECT_FALSE(g().sound.MusicBuffer);
    EXPECT_EQ(g().sound.MusicFade.fadeState, 0);

    Cmd_SetBGM(g(), Args(1));
    // With Ctrl held, mode 1 does not fade: the buffer is gone without any call of
    // Music_UpdateFade.
    Ctrl(true);
    Cmd_StopBGM(g(), Args(1));
    EXPECT_FALSE(g().sound.MusicBuffer) << "Ctrl stops it at once";
    EXPECT_EQ(g().sound.MusicFade.fadeState, 0);
    Ctrl(false);

    Cmd_SetBGM(g(), Args(1));
    g().sound.settings.musicOn = 0;
    Cmd_StopBGM(g(), Args(2));
    EXPECT_FALSE(g().sound.MusicBuffer) << "with music off there is nothing to fade";
}

TEST_F(ChannelTest, FadesEndWhenTheVolumeReachesMinus8000) {
    struct Case {
        const char* what;
        std::vector<int> modes;  // "StopBGM" calls in order; the last one's fade is measured
        uint32_t endsAfter;
    };
    // The fade runs from -1500 down to -8000, a way of 6500. Mode 1 loses 2 a millisecond, 6500 /
    // 2 = 3250; mode 2 loses 3, and 6500 / 3 rounds up to 2167. Any other mode keeps the rate of
    // the fade before it, and 2 if that was mode 0 or there was none.
    const Case cases[] = {
        {"mode 1", {1}, 3250},
        {"mode 2", {2}, 2167},
        {"odd mode with no earlier fade", {7}, 3250},
        {"odd mode after mode 2", {2, 9}, 2167},
        {"odd mode after mode 0", {0, 9}, 3250},
    };
    for (const auto& c : cases) {
        // Clears the rate left by the previous case, which an odd mode would otherwise take over.
        g().sound.MusicFade = {};
        for (int m : c.modes) {
            // The stop before has set CurrentTrack to 0, so this starts track 3 anew and each
            // StopBGM has music to act on. The clock stands still meanwhile, so only the last fade
            // counts.
            Cmd_SetBGM(g(), Args(3));
            Cmd_StopBGM(g(), Args(m));
        }
        ASSERT_TRUE(g().sound.MusicBuffer) << c.what;
        const SoundBufferPtr b = g().sound.MusicBuffer;
        // One millisecond early the volume is -7998 at either rate: 3249 * 2 and 2166 * 3 are both
        // 6498 below -1500. The fade must still be running there and end with the next
        // millisecond.
        Advance(c.endsAfter - 1);
        Music_UpdateFade(g());
        ASSERT_TRUE(g().sound.MusicBuffer) << c.what;
        EXPECT_GT(b->Volume(), -8000) << c.what;
        EXPECT_LT(b->Volume(), -7900) << c.what;
        Advance(1);
        Music_UpdateFade(g());
        EXPECT_FALSE(g().sound.MusicBuffer) << c.what;
        EXPECT_EQ(g().sound.MusicFade.fadeState, 0) << c.what;
    }
}

TEST_F(ChannelTest, FadeWithADamagedLevelRunsAsAtTheNearestLevel) {
    // after1s is the volume one second into the fade; endsAfter is counted in milliseconds from
    // its start, so the second step below advances by the remainder.
    struct Case { int32_t level; int32_t after1s; uint32_t endsAfter; };
    const Case cases[] = {
        {1000000, -2000, 4000},    // as level 20: from 0 at 2 a millisecond
        {INT32_MIN, -5000, 2500},  // as level 0: from -3000 at 2 a millisecond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        g().sound.settings.musicLevel = c.level;
        Cmd_SetBGM(g(), Args(1));
        Cmd_StopBGM(g(), Args(1));
        Advance(1000);
        Music_UpdateFade(g());
        ASSERT_TRUE(g().sound.MusicBuffer);
        EXPECT_EQ(g().sound.MusicBuffer->Volume(), c.after1s);
        Advance(c.endsAfter - 1000);
        Music_UpdateFade(g());
        EXPECT_FALSE(g().sound.MusicBuffer);
    }
}

TEST_F(ChannelTest, FadeVolumeAboveZeroIsRefused) {
    Cmd_SetBGM(g(), Args(1));
    Cmd_StopBGM(g(), Args(1));
    // The fade counts its time from AutoWaitStart, the same field a voice sets in auto mode. Two
    // seconds ahead means an elapsed time of -2000 ms, and -1500 + 2 * 2000 gives +2500.
    g().ui.AutoWaitStart = int32_t(g().Now() + 2000);  // a voice start moved the shared time ahead
    Music_UpdateFade(g());
    EXPECT_EQ(g().sound.MusicBuffer->Volume(), -1500) << "+2500 is no volume; the old one stays";
}

TEST_F(ChannelTest, MusicSwitchedOffStillPlaysSoThatSwitchingOnIsHeardAtOnce) {
    g().sound.settings.musicOn = 0;
    Cmd_SetBGM(g(), Args(1));
    ASSERT_TRUE(g().sound.MusicBuffer);
    EXPECT_TRUE(g().sound.MusicBuffer->Playing());
    EXPECT_EQ(g().sound.MusicBuffer->Volume(), kVolumeMin);
    // This silent frame uses up the track's first sample, which is why the check at the end hears
    // the second one.
    EXPECT_EQ(MixedLeft(), 0);
    g().sound.settings.musicOn = 1;
    // Level 20 is volume 0, so track 1 comes through unchanged, with its base level of 2000 plus
    // one.
    Sound_SetVolume(g(), 0, 20);
    EXPECT_EQ(MixedLeft(), 2001) << "the track's second sample at full level";
}

TEST_F(ChannelTest, OneShotEffectsRotateThroughThreeSlots) {
    std::vector<SoundBufferPtr> seen;
    for (int e = 1; e <= 4; ++e) {
        Cmd_SetSE(g(), Args(e, 0));
        // Entries 1, 2, 3 and 4 go to slots 0, 1, 2 and 0 again, which leaves NextEffectSlot at 1.
        seen.push_back(g().sound.EffectSlot[(e - 1) % 3]);
    }
    EXPECT_EQ(g().sound.EffectSlot[0], seen[3]) << "the fourth replaces the first";
    EXPECT_EQ(g().sound.EffectSlot[1], seen[1]);
    EXPECT_EQ(g().sound.EffectSlot[2], seen[2]);
    EXPECT_TRUE(Released(seen[0]));
    EXPECT_EQ(g().sound.NextEffectSlot, 1);
    for (const auto& b : {seen[1], seen[2], seen[3]}) EXPECT_TRUE(b->Playing());

    g().sound.settings.effectsOn = 0;
    // Entry 5 takes slot 1, where the rotation stood.
    Cmd_SetSE(g(), Args(5, 0));
    EXPECT_FALSE(g().sound.EffectSlot[1]->Playing()) << "switched off: loaded, not played";
    EXPECT_EQ(g().sound.NextEffectSlot, 2) << "the rotation goes on all the same";
}

TEST_F(ChannelTest, LoopingEffectReplacesTheLastAndStopSEEndsIt) {
    // The second argument asks for looping. A looping effect goes to slot 0 wherever the rotation
    // stands, and the next one takes its place there.
    Cmd_SetSE(g(), Args(1, 1));
    const SoundBufferPtr first = g().sound.EffectSlot[0];
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Looping());
    Cmd_SetSE(g(), Args(2, 1));
    EXPECT_TRUE(Released(first));
    const SoundBufferPtr second = g().sound.EffectSlot[0];
    EXPECT_TRUE(second->Playing());
    EXPECT_EQ(g().sound.NextEffectSlot, 0) << "the looping effect is outside the rotation";
    Cmd_StopSE(g(), Args());
    EXPECT_FALSE(g().sound.EffectSlot[0]);
    EXPECT_TRUE(Released(second));
    EXPECT_EQ(sg.hp->audio.PlayingCount(), 0u);
}

TEST_F(ChannelTest, SetSEPlaysNothingWhileSkipping) {
    // SkipMode alone must silence both the one-shot and the looping form; Ctrl alone is tried
    // afterwards with SkipMode back at 0.
    g().ui.SkipMode = 1;
    Cmd_SetSE(g(), Args(1, 0));
    Cmd_SetSE(g(), Args(1, 1));
    g().ui.SkipMode = 0;
    Ctrl(true);
    Cmd_SetSE(g(), Args(1, 0));
    EXPECT_EQ(Creates(), 0);
    EXPECT_TRUE(started.empty());
}

TEST_F(ChannelTest, LevelsBecomeVolumes) {
    struct Case {
        const char* what;
        int musicLevel, effectLevel, voiceLevel;
        void (*play)(Game&);
        int32_t volume;
    };
    // Music and one-shot effects lose 150 for each level below 20, looping effects and voices 100.
    // Level 0 is therefore -3000 for the first two and -2000 for the others, and level 20 is 0 for
    // all of them.
    const Case cases[] = {
        {"music 20", 20, 10, 10, [](Game& g) { Sound_Play(g, 0, 1); }, 0},
        {"music 0", 0, 10, 10, [](Game& g) { Sound_Play(g, 0, 1); }, -3000},
        {"effect 0", 10, 0, 10, [](Game& g) { Sound_Play(g, 1, 1); }, -3000},
        {"looping effect 0", 10, 0, 10, [](Game& g) { Sound_Play(g, 5, 1); }, -2000},
        {"voice 0", 10, 10, 0, [](Game& g) { Sound_Play(g, 2, 1); }, -2000},
        {"voice 20", 10, 10, 20, [](Game& g) { Sound_Play(g, 7, 1); }, 0},
        // Levels from a damaged settings file play as the nearest level, never wrap around.
        {"music above 20", INT32_MAX, 10, 10, [](Game& g) { Sound_Play(g, 0, 1); }, 0},
        {"music below 0", INT32_MIN, 10, 10, [](Game& g) { Sound_Play(g, 0, 1); }, -3000},
        {"effect above 20", 10, 21, 10, [](Game& g) { Sound_Play(g, 1, 1); }, 0},
        {"looping effect below 0", 10, -1, 10, [](Game& g) { Sound_Play(g, 5, 1); }, -2000},
        {"voice above 20", 10, 10, INT32_MAX, [](Game& g) { Sound_Play(g, 6, 1); }, 0},
    };
    for (const auto& c : cases) {
        auto& s = g().sound.settings;
        s.musicLevel = c.musicLevel;
        s.effectLevel = c.effectLevel;
        // The kind played decides which character's level applies, so all of them get the same
        // one.
        for (auto& l : s.voiceLevel) l = c.voiceLevel;
        started.clear();
        // Sound_Play starts track 1 again in each music case; the test for the track already
        // playing is met in SetBGM, not here.
        c.play(g());
        ASSERT_EQ(started.size(), 1u) << c.what;
        EXPECT_EQ(std::get<2>(started[0]), c.volume) << c.what;
    }
    // The last case was a voice above level 20. The buffer itself must have the limited volume,
    // not just the report to the hook.
    EXPECT_EQ(g().sound.VoiceBuffer->Volume(), 0);
}

TEST_F(ChannelTest, SoundSetVolumeReachesEachChannel) {
    Sound_Play(g(), 0, 1);
    Sound_Play(g(), 5, 1);
    Sound_Play(g(), 2, 1);
    Sound_SetVolume(g(), 0, 4);
    Sound_SetVolume(g(), 1, 4);
    Sound_SetVolume(g(), 2, 4);
    EXPECT_EQ(g().sound.MusicBuffer->Volume(), -2400);
    // Sound_SetVolume takes 150 a level for the effect channel, (4 - 20) * 150 = -2400, even
    // though the slot holds a looping effect, which starts at 100 a level.
    EXPECT_EQ(g().sound.EffectSlot[0]->Volume(), -2400);
    EXPECT_EQ(g().sound.VoiceBuffer->Volume(), -1600);
    Music_SetRawVolume(g(), kVolumeMin);
    EXPECT_EQ(g().sound.MusicBuffer->Volume(), kVolumeMin);
    Sound_Stop(g(), 15);
    Music_Stop(g());
    Sound_SetVolume(g(), 0, 4);  // empty channels: nothing to do
    Sound_SetVolume(g(), 2, 4);
    // No expectation follows these calls: they pass by returning while the buffers are empty.
    Music_SetRawVolume(g(), 0);
}

TEST_F(ChannelTest, SkippedVoiceIsKeptForReplay) {
    g().ui.SkipMode = 1;
    Cmd_SetCV(g(), Args(2, 1, 1));
    EXPECT_FALSE(g().sound.VoiceBuffer);
    EXPECT_TRUE(started.empty());
    // History[0] is the message now shown. The voice is recorded there although it was skipped,
    // and ReplayVoice reads it back from the entry that BacklogIndex selects.
    const HistoryEntry& h = g().ui.History[0];
    EXPECT_EQ(std::make_tuple(h.voiceEntry, h.voiceCharacter, h.voicePan), std::make_tuple(2, 1, 1));

    g().ui.SkipMode = 0;
    ReplayVoice(g());
    ASSERT_TRUE(g().sound.VoiceBuffer);
    // Character 1 replays as kind 7, and level 10 gives a voice (10 - 20) * 100 = -1000.
    EXPECT_EQ(started, (std::vector<Start>{{7, 2, -1000}}));
    EXPECT_EQ(g().sound.VoiceBuffer->Pan(), kPanLeft);
}

TEST_F(ChannelTest, ReplayWithoutAVoiceDoesNothing) {
    Sound_Play(g(), 2, 1);
    const SoundBufferPtr playing = g().sound.VoiceBuffer;
    g().ui.BacklogIndex = 5;  // an entry without a voice
    ReplayVoice(g());
    EXPECT_EQ(g().sound.VoiceBuffer, playing);
    // Once the selected entry names a voice, the same call replaces the one playing; character 3
    // is kind 9.
    g().ui.History[5].voiceEntry = 1;
    g().ui.History[5].voiceCharacter = 3;
    ReplayVoice(g());
    EXPECT_TRUE(Released(playing));
    EXPECT_EQ(std::get<0>(started.back()), 9) << "the shown entry's character";
}

TEST_F(ChannelTest, SwitchedOffCharacterStartsNothing) {
    g().sound.settings.voiceOn[1] = 0;
    for (bool ex : {false, true}) {
        // Kind 6 is character 0, who is still switched on, so each round begins with a voice
        // playing that the command may stop or leave.
        Sound_Play(g(), 6, 1);
        const SoundBufferPtr previous = g().sound.VoiceBuffer;
        ASSERT_TRUE(previous);
        started.clear();
        (ex ? Cmd_SetCVEx : Cmd_SetCV)(g(), Args(1, 1, 0));
        EXPECT_TRUE(started.empty());
        if (ex) {
            EXPECT_EQ(g().sound.VoiceBuffer, previous) << "\"SetCVEx\" leaves the previous voice playing";
            EXPECT_TRUE(previous->Playing());
        } else {
            EXPECT_FALSE(g().sound.VoiceBuffer) << "\"SetCV\" stops the previous voice all the same";
            EXPECT_TRUE(Released(previous));
        }
    }
}

TEST_F(ChannelTest, CtrlHeldLetsOnlyNewMessagesSpeak) {
    g().script.CurrentBlock = 120;
    g().script.MessageNumber = 7;
    struct Case { const char* what; bool read; uint8_t skipReadOnly, voiceOn; bool plays; };
    const Case cases[] = {
        {"new message", false, 1, 1, true},
        {"read message", true, 1, 1, false},
        {"skipping everything", false, 0, 1, false},
        {"voice switched off", false, 1, 0, false},
    };
    Ctrl(true);
    for (const auto& c : cases) {
        // Read flags are kept by block less 100 and by message number, so block 120 and message 7
        // are found at [20][7].
        g().ui.ReadFlags[20][7] = c.read;
        g().settings.SkipReadOnly = c.skipReadOnly;
        g().sound.settings.voiceOn[0] = c.voiceOn;
        started.clear();
        Cmd_SetCV(g(), Args(1, 0, 0));
        EXPECT_EQ(!started.empty(), c.plays) << c.what;
        // The voice is recorded for replay in each of the four cases, also when it was not played
        // or its character is switched off.
        EXPECT_EQ(g().ui.History[0].voiceEntry, 1) << c.what;
    }
}

TEST_F(ChannelTest, SetCVKindsPerCharacter) {
    struct Case { bool ex; int character; int kind; };
    // SetCV uses kinds 2 and 4 for characters 0 and 2, SetCVEx uses 6 for character 0, and
    // character 3 is kind 9 from both.
    const Case cases[] = {{false, 0, 2}, {false, 2, 4}, {false, 3, 9}, {true, 0, 6}, {true, 3, 9}};
    for (const auto& c : cases) {
        started.clear();
        (c.ex ? Cmd_SetCVEx : Cmd_SetCV)(g(), Args(1, c.character, 0));
        ASSERT_EQ(started.size(), 1u) << c.character;
        EXPECT_EQ(std::get<0>(started[0]), c.kind) << c.character;
    }
    started.clear();
    // 18 and -1 lie outside the character range. They start nothing and, unlike a missing archive,
    // do not end the game.
    Cmd_SetCVEx(g(), Args(1, 18, 0));
    Cmd_SetCVEx(g(), Args(1, -1, 0));
    EXPECT_TRUE(started.empty()) << "no such character";
    EXPECT_FALSE(g().QuitRequested.load());
}

TEST_F(ChannelTest, StopCVStopsTheVoice) {
    Cmd_SetCV(g(), Args(1, 0, 0));
    const SoundBufferPtr v = g().sound.VoiceBuffer;
    ASSERT_TRUE(v && v->Playing());
    Cmd_StopCV(g(), Args());
    EXPECT_FALSE(g().sound.VoiceBuffer);
    EXPECT_TRUE(Released(v));
}

TEST_F(ChannelTest, MissingArchivesEndTheGameWithTheirMessage) {
    // The game has already started, so the archives must be looked for when a sound is played.
    std::filesystem::remove(sg.dir / "data03.odn");
    std::filesystem::remove(sg.dir / "data04.odn");
    // The voice archives lie in snd and partly share their names with the music archive:
    // data03.odn exists in both places.
    for (int c = 0; c < 4; ++c) std::filesystem::remove(sg.dir / "snd" / ("data0" + std::to_string(c) + ".odn"));
    // The box names no file; stderr names the one looked for.
    struct Case { int kind; const char* text; const char* file; };
    const Case cases[] = {
        {0, "エラーコード[0x18576503]", "data03.odn"}, {1, "エラーコード[0x18546504]", "data04.odn"},
        {5, "エラーコード[0x18546504]", "data04.odn"}, {2, "エラーコード[0x18525410]", "data00.odn"},
        {3, "エラーコード[0x18505420]", "data01.odn"}, {4, "エラーコード[0x18512230]", "data02.odn"},
        {6, "エラーコード[0x18512230]", "data00.odn"}, {9, "エラーコード[0x18512230]", "data03.odn"},
    };
    g().sound.settings.voiceOn[3] = 0;  // a switched-off voice still opens its archive
    for (const auto& c : cases) {
        // The quit request and the recorded box stay set after a failure, so both are cleared, or
        // a later case could pass on the result of an earlier one.
        g().QuitRequested = 0;
        sg.hp->boxes.shown.clear();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(Sound_Play(g(), c.kind, 1)) << c.kind;
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Joining an empty name adds the trailing separator, so this prefix fits files directly in
        // the directory as well as those in snd.
        EXPECT_NE(err.find(std::string("not found: ") + (sg.dir / "").string()), std::string::npos) << err;
        // The newline requires the path to end with this file name.
        EXPECT_NE(err.find(std::string(c.file) + "\n"), std::string::npos) << c.kind << ": " << err;
        EXPECT_EQ(g().QuitRequested.load(), 1) << c.kind;
        ASSERT_EQ(sg.hp->boxes.shown.size(), 1u) << c.kind;
        EXPECT_EQ(sg.hp->boxes.shown[0].text, c.text) << c.kind;
        EXPECT_EQ(sg.hp->boxes.shown[0].caption, "ファイルが存在しません。");
    }
}

TEST_F(ChannelTest, DamagedEntriesPlayNothingButTheGameGoesOn) {
    sg.WriteFile("data04.odn", std::vector<uint8_t>(40, 'Z'));
    sg.WriteFile("snd/data01.odn", std::vector<uint8_t>(100, 'q'));
    auto junkVoice = MakeVoice(0.1);
    // The archive around it is well formed and only the audio data is rubbish, so this failure
    // comes later than that of the two overwritten archives.
    junkVoice.ogg.assign(300, 0x4f);
    sg.WriteVoiceArchive(2, {junkVoice, junkVoice});
    ::testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        // True means that the game may go on, not that a sound was started; the empty started list
        // below shows that none was.
        EXPECT_TRUE(Sound_Play(g(), 1, 1));
        EXPECT_TRUE(Sound_Play(g(), 5, 1));
        EXPECT_TRUE(Sound_Play(g(), 3, 1));
        EXPECT_TRUE(Sound_Play(g(), 4, 1));
        EXPECT_TRUE(Sound_Play(g(), 0, 99)) << "no such track";
    }
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(g().QuitRequested.load());
    EXPECT_FALSE(VoiceDecode_Running(g()));
    // Each says which file and entry, and why, once: the two effect kinds share their entry.
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const std::string line : {"data04.odn: entry 1 cannot be used: ", "data01.odn: entry 1 cannot be used: ",
                                   "data02.odn: entry 1 cannot be used: it is not an Ogg Vorbis stream",
                                   "data03.odn: entry 99 cannot be used: no such entry"})
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    // Two rounds of five calls make ten failures but just four lines, because each pair of file
    // and entry is told once.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
}

TEST_F(ChannelTest, VoiceInAutoModeHoldsTheTextUntilItsEnd) {
    auto v = MakeVoice(0.2);
    // Playing time is reckoned from this declared size and not from the 0.2 seconds of audio. At
    // 88200 bytes a second it is three seconds and 5 bytes, and the part of a second counts as a
    // whole one, hence the 4000 ms below.
    v.declaredPcm = 3 * 88200 + 5;  // three whole seconds and a bit
    sg.WriteVoiceArchive(0, {v, v});
    g().ui.AutoWaitStart = 0;
    Sound_Play(g(), 2, 1);
    EXPECT_EQ(g().ui.AutoWaitStart, 0) << "auto mode off";
    g().ui.AutoMode = 1;
    g().settings.WaitForVoice = 0;
    Sound_Play(g(), 2, 1);
    EXPECT_EQ(g().ui.AutoWaitStart, 0) << "not waiting for voices";
    g().settings.WaitForVoice = 1;
    Sound_Play(g(), 2, 1);
    // The start of the automatic wait is put into the future, to the voice's end, so the wait for
    // the text begins only there.
    EXPECT_EQ(g().ui.AutoWaitStart, int32_t(g().Now() + 4000));
}

TEST_F(ChannelTest, ClosingTheDeviceLetsGoOfEverything) {
    Sound_Play(g(), 0, 1);
    Sound_Play(g(), 1, 1);
    Sound_Play(g(), 6, 1);
    // Each kind of channel holds a buffer at this point, and closing must empty them all and not
    // just close the device.
    AudioDevice_Close(g());
    EXPECT_FALSE(g().sound.MusicBuffer);
    EXPECT_FALSE(g().sound.EffectSlot[0]);
    EXPECT_FALSE(g().sound.VoiceBuffer);
    EXPECT_FALSE(sg.hp->audio.IsOpen());
    EXPECT_TRUE(Sound_Play(g(), 0, 1)) << "a closed device makes no buffers, and nothing breaks";
    EXPECT_FALSE(g().sound.MusicBuffer);
}
