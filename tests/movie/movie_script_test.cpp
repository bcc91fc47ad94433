// The movie script: repeats in step with the movie background, and the five sound lines.
#include <gtest/gtest.h>

#include <cmath>

#include "archive/format/vorbis_encode.h"
#include "archive/format/writers.h"
#include "movie/movie.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "tests/movie/movie_fixture.h"

using namespace movietest;

namespace {

// Signed 16-bit samples, low byte first. The values run from 1000 to 5950 and repeat every 100
// samples, so they are never silent and never overflow.
std::vector<uint8_t> RawPcm(size_t samples) {
    std::vector<uint8_t> b(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        const int16_t s = int16_t(1000 + (i % 100) * 50);
        b[i * 2] = uint8_t(s), b[i * 2 + 1] = uint8_t(s >> 8);
    }
    return b;
}

// Supplies one archive with two raw sounds of 4410 and 2205 samples and one with a single Ogg
// sound of 4410 samples. Tests advance playback by mixing a chosen number of samples, so positions
// are exact and nothing waits for real time.
class MovieScriptTest : public ::testing::Test, public MovieGame {
protected:
    void SetUp() override {
        odn::Bytes raw;
        ASSERT_TRUE(odn::BuildAbsoluteArchive({RawPcm(4410), RawPcm(2205)}, raw));
        Write("se/loop.odn", raw);
        std::vector<float> tone(4410);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(double(i) * 0.05));
        const auto ogg = odn::EncodeVorbis(tone.data(), tone.size(), 1, 44100);
        odn::Bytes voices;
        // The size stored with the Ogg data is that of the decoded 16-bit sound: 4410 samples make
        // 8820 bytes.
        ASSERT_TRUE(odn::BuildSoundArchive({{ogg, uint32_t(tone.size() * 2)}}, voices));
        Write("snd/talk.odn", voices);
        // Gives the script positions used below, 40 and 90, a buffer long enough to contain them.
        g().script.ScenarioBuffer.assign(200, ' ');
    }
    HeadlessAudioDevice& Audio() { return hp->audio; }
    SoundBufferPtr Buffer(int line) { return g().movie.MovieLine[line].buffer; }
    void MixSamples(size_t n) { Audio().MixFrames(n); }
};

TEST_F(MovieScriptTest, SetScriptStateCountsPassesInStepWithTheMovie) {
    g().render.Layers[LayerBackground].flags = 0x800;
    g().script.ScriptPosition = 40;
    // Two passes of ten frames; the current position, 40, becomes the start of the repeated block.
    Cmd_SetScriptState(g(), Cmd({2, 10, 0}));
    const TempMovieStateRecord& t = g().movie.TempMovieState;
    EXPECT_EQ(t.scriptPosition, 40);
    EXPECT_EQ(t.timedCounter, -1);
    // The block runs on: each step is one frame of the pass.
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            g().script.ScriptPosition = 90;
            TempMovie_Step(g());
        }
    };
    step(10);
    EXPECT_EQ(t.passesDone, 0);
    EXPECT_EQ(g().script.ScriptPosition, 90u);
    step(1);  // the 11th step exceeds the ten frames: a pass, and the block from its start
    EXPECT_EQ(t.passesDone, 1);
    // The new pass begins at frame 1, not 0, because the step that ended the old pass already
    // counts. That is why the first pass takes eleven steps and the next ten, 21 in all.
    EXPECT_EQ(t.passFrame, 1);
    EXPECT_EQ(g().script.ScriptPosition, 40u);
    EXPECT_TRUE(TempMovieActive(g()));
    step(9);
    EXPECT_EQ(t.passesDone, 1);
    step(1);  // ten steps later the second pass ends the repeat
    EXPECT_EQ(t.passesDone, 2);
    EXPECT_FALSE(TempMovieActive(g()));
    // The final pass does not jump back, so the script goes on after the block.
    EXPECT_EQ(g().script.ScriptPosition, 90u);
}

TEST_F(MovieScriptTest, ARepeatWithoutPassLimitGoesOnAndTheTimedFormStopsTheScript) {
    g().render.Layers[LayerBackground].flags = 0x800;
    // A pass count of 0 means no limit; each pass has two frames.
    Cmd_SetScriptState(g(), Cmd({0, 2, 0}));
    for (int i = 0; i < 30; ++i) TempMovie_Step(g());
    EXPECT_TRUE(TempMovieActive(g()));
    // The first pass ends at step 3 and then one ends every second step; up to step 29 that makes
    // 1 + 13 = 14.
    EXPECT_EQ(g().movie.TempMovieState.passesDone, 14);  // steps 3, 5, ... 29

    g().script.ScriptRun = 1;
    // The timed form takes a number of steps, here 3, and stops the script at once. Two steps
    // leave it active and the third ends it.
    Cmd_SetBackGroundFromTempMovieEx(g(), Cmd({3}));
    EXPECT_EQ(g().render.Layers[LayerBackground].flags, 0x1000);
    EXPECT_EQ(g().script.ScriptRun, 0);
    for (int i = 0; i < 2; ++i) {
        g().script.ScriptRun = 1;
        TempMovie_Step(g());
        EXPECT_TRUE(TempMovieActive(g()));
    }
    // Set again so that the 0 checked below must come from the step itself and not from the
    // command.
    g().script.ScriptRun = 1;
    TempMovie_Step(g());
    EXPECT_FALSE(TempMovieActive(g()));
    EXPECT_EQ(g().script.ScriptRun, 0);
}

TEST_F(MovieScriptTest, StartTempMovieEntersTheMovieMenuRememberingThePlace) {
    g().script.CurrentBlock = 104;
    g().script.CommandCounter = 17;
    // A level other than 0, so that the reset on entering the menu can be seen.
    g().render.Layers[LayerMenu].level = 200;
    Cmd_StartTempMovie(g(), Cmd({}));
    EXPECT_EQ(g().GameMode, ModeMovieMenu);
    EXPECT_EQ(g().movie.TempMovieState.block, 104);
    EXPECT_EQ(g().movie.TempMovieState.counter, 17);
    EXPECT_EQ(g().render.Layers[LayerMenu].level, 0);
}

TEST_F(MovieScriptTest, ALoopingRawLinePlaysUntilStopLine) {
    // The numbers are the entry in the archive, 0 to loop or 1 to play once, the line, and 1 for
    // raw sound or 0 for Ogg.
    Cmd_MovieScript_SetSound(g(), Cmd({0, 0, 2, 1}, {"se\\loop.odn"}));
    ASSERT_TRUE(Buffer(2));
    EXPECT_TRUE(Buffer(2)->Looping());
    MixSamples(4410 * 3 + 100);  // three times round
    EXPECT_TRUE(Buffer(2)->Playing());
    // Three rounds of 4410 samples leave 100, and positions count bytes, two per sample: 200.
    EXPECT_EQ(MovieLine_Position(g(), 2), 200u);
    Cmd_MovieScript_StopLine(g(), Cmd({2}));
    EXPECT_FALSE(Buffer(2));
    EXPECT_EQ(MovieLine_Position(g(), 2), 0u);
    EXPECT_EQ(Audio().PlayingCount(), 0u);

    // Once: it ends by itself and reads as ended.
    Cmd_MovieScript_SetSound(g(), Cmd({1, 1, 2, 1}, {"se\\loop.odn"}));
    // Entry 1 has 2205 samples, so 3000 run past its end. The buffer stays on the line, but its
    // position reads 0.
    MixSamples(3000);
    EXPECT_FALSE(Buffer(2)->Playing());
    EXPECT_EQ(MovieLine_Position(g(), 2), 0u);

    // Nothing plays from a missing archive or on a line that does not exist.
    Cmd_MovieScript_SetSound(g(), Cmd({0, 0, 1, 1}, {"se\\none.odn"}));
    Cmd_MovieScript_SetSound(g(), Cmd({0, 0, 5, 1}, {"se\\loop.odn"}));
    // Lines run from 0 to 4, so both 5 and -1 must be ignored without touching another line.
    Cmd_MovieScript_SetSound(g(), Cmd({0, 0, -1, 1}, {"se\\loop.odn"}));
    EXPECT_FALSE(Buffer(1));
    Cmd_MovieScript_StopALL(g(), Cmd({}));
    for (int line = 0; line < 5; ++line) EXPECT_FALSE(Buffer(line));
}

TEST_F(MovieScriptTest, ResumingGoesOnOnceFromWhereEachLineStoodButNeverReplaysAFinishedOne) {
    Cmd_MovieScript_SetSound(g(), Cmd({0, 0, 1, 1}, {"se\\loop.odn"}));  // looping raw
    // The Ogg archive is named without a folder though it lies in snd, while the raw one is given
    // by its path from the game directory.
    Cmd_MovieScript_SetSound(g(), Cmd({0, 1, 3, 0}, {"talk.odn"}));     // Ogg, plays once
    ASSERT_TRUE(Buffer(1));
    ASSERT_TRUE(Buffer(3));
    MixSamples(6000);  // the Ogg line has finished, the looping one stands mid-way
    EXPECT_FALSE(Buffer(3)->Playing());
    MovieLine_PauseAll(g());
    EXPECT_FALSE(Buffer(1)->Playing());
    MovieLine_ResumeAll(g());
    EXPECT_TRUE(Buffer(1)->Playing());
    // The loop is not taken up again: a resumed line plays the rest of its sound once.
    EXPECT_FALSE(Buffer(1)->Looping());
    // The pause came 6000 samples in, which is 1590 into the second round, or byte 3180.
    EXPECT_EQ(Buffer(1)->Position(), (6000u - 4410u) * 2);
    // The Ogg line ended after 4410 samples, before the pause, so resuming must leave it silent.
    EXPECT_FALSE(Buffer(3)->Playing());
    EXPECT_EQ(Audio().PlayingCount(), 1u);
}

TEST_F(MovieScriptTest, EachLineTakesItsLevelAndSwitch) {
    SoundSettings& s = g().sound.settings;
    // Four different levels, so that a line taking the wrong one gets a wrong volume.
    s.musicLevel = 12, s.effectLevel = 8, s.voiceLevel[0] = 6, s.voiceLevel[1] = 4;
    struct Case {
        int line;
        bool raw;
        uint8_t SoundSettings::*off;  // the switch that silences it, or null
        int32_t volume;
    } cases[] = {
        {0, true, nullptr, 150 * 8 - 3000},  {1, true, nullptr, 150 * 8 - 3000},
        {0, false, nullptr, 100 * 8 - 2000}, {1, false, nullptr, 100 * 12 - 2000},
        {2, false, nullptr, 100 * 8 - 2000}, {3, false, nullptr, 100 * 6 - 2000},
        {4, false, nullptr, 100 * 4 - 2000}, {0, true, &SoundSettings::effectsOn, kVolumeMin},
        {1, false, &SoundSettings::musicOn, kVolumeMin}, {0, false, &SoundSettings::effectsOn, kVolumeMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << (c.raw ? " raw" : " ogg"));
        // Both switches go back on for each case, because an earlier one may have turned one off.
        s.musicOn = s.effectsOn = 1;
        if (c.off) s.*c.off = 0;
        Cmd_MovieScript_SetSound(g(), Cmd({0, 1, c.line, c.raw ? 1 : 0}, {c.raw ? "se\\loop.odn" : "talk.odn"}));
        ASSERT_TRUE(Buffer(c.line));
        EXPECT_EQ(Buffer(c.line)->Volume(), c.volume);
    }
    // Voice switches silence lines 3 and 4 when they resume.
    s.voiceOn[1] = 0;
    Cmd_MovieScript_SetSound(g(), Cmd({0, 0, 4, 1}, {"se\\loop.odn"}));
    // Ten samples leave the sound unfinished; a finished line would not be resumed, and the voice
    // switch could not be seen to act.
    MixSamples(10);
    MovieLine_PauseAll(g());
    MovieLine_ResumeAll(g());
    EXPECT_EQ(Buffer(4)->Volume(), kVolumeMin);
}

}  // namespace
