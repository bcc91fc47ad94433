// Voices decoded behind the play position by the worker, and movie lines decoded up front.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sound/audio_device.h"
#include "sound/ogg_sound.h"
#include "sound/sound.h"
#include "sound_fixtures.h"

using namespace soundtest;
using namespace std::chrono_literals;

namespace {

// A gate the worker waits at until the test opens it.
struct Gate {
    std::mutex m;
    // Serves both directions: the worker announces the step it reached, and the test announces
    // that the gate is open.
    std::condition_variable cv;
    bool open = false;
    // Below step 0, so WaitReached(0) really waits for the worker's first step.
    int reached = -1;
    void Wait(int step) {
        std::unique_lock<std::mutex> l(m);
        reached = step;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    }
    // A later step also counts as reached. The time limit turns a worker that never arrives into a
    // failure instead of a hang.
    void WaitReached(int step) {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return reached >= step; }));
    }
    void Open() {
        std::lock_guard<std::mutex> l(m);
        open = true;
        cv.notify_all();
    }
};

// Polls for at least ten seconds before giving up, then asks once more, so the result is the state
// at return.
bool WaitUntilWorkerDone(Game& g) {
    for (int i = 0; i < 10000 && VoiceDecode_Running(g); ++i) std::this_thread::sleep_for(1ms);
    return !VoiceDecode_Running(g);
}

class VoiceTest : public ::testing::Test {
protected:
    void Setup(const SoundGame::Voice& v) {
        // Both entries hold the same voice, so the expected samples are the same whichever one is
        // played.
        sg.WriteVoiceArchive(0, {v, v});
        sg.Start();
    }
    // What the player hears of these decoded samples at centre pan and this volume.
    static void ExpectHeard(const std::vector<int16_t>& mixed, const std::vector<int16_t>& pcm, size_t from,
                            int32_t volume) {
        // Volume is in hundredths of a decibel: -1000 gives 10^-0.5, a gain of about 0.316.
        const double gain = std::pow(10.0, volume / 2000.0);
        // The mix is stereo and the reference mono, so two mixed values use up one sample. `from`
        // counts samples, not bytes.
        ASSERT_LE(from + mixed.size() / 2, pcm.size());
        int worst = 0;
        for (size_t i = 0; i < mixed.size() / 2; ++i) {
            const double want = pcm[from + i] * gain;
            // Rounding up makes any departure beyond one step count as 2, so the limit of 1 below
            // is strict. At centre pan, left and right are both held to the same mono sample.
            worst = std::max(worst, int(std::ceil(std::abs(mixed[i * 2] - want))));
            worst = std::max(worst, int(std::ceil(std::abs(mixed[i * 2 + 1] - want))));
        }
        EXPECT_LE(worst, 1) << "mixed output departs from the decoded samples";
    }
    SoundDecoding& D() { return *sg.g().sound.decoding; }
    SoundGame sg;
};

}  // namespace

// Holds the worker at its first step, so that what Sound_Play decoded by itself can be told apart
// from what the worker adds. Playback must use up that first page, fall silent without moving on,
// and continue at the exact sample once the worker is let go.
TEST_F(VoiceTest, PlaysFromTheFirstPageWhileTheWorkerDecodesTheRest) {
    SoundGame::Voice v;
    v.ogg = EncodeVorbis(NoisyTone(4.0, 330, 44100, 0.6f), 1, 44100);
    const Reference ref = ReferenceDecode(v.ogg);
    v.declaredPcm = ref.Bytes();
    Setup(v);
    Gate gate;
    // Installed before Sound_Play, because that call starts the worker.
    Decoding(sg.g()).workerStepHook = [&](int step) {
        if (step == 0) gate.Wait(step);
    };
    ASSERT_TRUE(Sound_Play(sg.g(), 2, 1));
    const SoundBufferPtr b = sg.g().sound.VoiceBuffer;
    ASSERT_TRUE(b);
    gate.WaitReached(0);
    EXPECT_TRUE(b->Playing());
    EXPECT_TRUE(VoiceDecode_Running(sg.g()));
    EXPECT_EQ(b->Size(), ref.Bytes() + 16);
    const uint32_t firstPage = b->Committed();
    EXPECT_GT(firstPage, 0u);
    // Four seconds of mono 16-bit sound at 44100 Hz are about 352800 bytes, so the first page must
    // stay under about 88200.
    EXPECT_LT(firstPage, ref.Bytes() / 4) << "only the first page is decoded before it starts";

    const int32_t volume = -1000;  // level 10
    // Committed counts bytes at two per mono sample, so half of it is the number of frames that
    // can be heard.
    const auto head = sg.hp->audio.MixFrames(firstPage / 2);
    ExpectHeard(head, ref.samples, 0, volume);
    // The output outruns the decoding: it waits at the written part rather than skip ahead.
    const auto starved = sg.hp->audio.MixFrames(500);
    // 500 stereo frames are 1000 values, all of them silence, and the position check below shows
    // that none of them moved playback on.
    EXPECT_EQ(starved, std::vector<int16_t>(1000, 0));
    EXPECT_EQ(b->Position(), firstPage);

    gate.Open();
    ASSERT_TRUE(WaitUntilWorkerDone(sg.g()));
    EXPECT_EQ(b->Committed(), ref.Bytes());
    EXPECT_EQ(D().voice.context.active, 0) << "the worker ended its context";
    EXPECT_TRUE(D().voice.compressed.empty()) << "and freed the compressed bytes";
    // The reference minus the samples already heard. The 500 starved frames are not subtracted,
    // since they used up no samples.
    const auto rest = sg.hp->audio.MixFrames(ref.samples.size() - firstPage / 2);
    ExpectHeard(rest, ref.samples, firstPage / 2, volume);
    sg.hp->audio.MixFrames(8);  // the 16 spare bytes
    EXPECT_FALSE(b->Playing()) << "played once";
}

// Sound_Stop must not return while the worker still runs, since it also releases the compressed
// bytes the worker decodes from. The test stops at a known step, checks the cleanup, then plays
// again to show that nothing left over cuts the next voice short.
TEST_F(VoiceTest, StoppingMidDecodeWaitsForTheWorker) {
    SoundGame::Voice v;
    v.ogg = EncodeVorbis(NoisyTone(6.0, 330, 44100, 0.6f), 1, 44100);
    v.declaredPcm = ReferenceDecode(v.ogg).Bytes();
    Setup(v);
    Gate gate;
    // Opened from the start, so Wait only records the step and wakes the test without holding the
    // worker.
    gate.open = true;
    std::atomic<int> steps{0};
    Decoding(sg.g()).workerStepHook = [&](int step) {
        steps = step + 1;
        if (step == 3) gate.Wait(step);
        // From step 3 the worker idles until the stop asks it to end, so a busy machine that is
        // slow to run the stopping thread cannot let it decode on past the half.
        for (int i = 0; step >= 3 && i < 5000 && Decoding(sg.g()).VoiceKeepDecoding.load() != 0; ++i)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(2ms);
    };
    ASSERT_TRUE(Sound_Play(sg.g(), 2, 1));
    // Keeps the buffer reachable after Sound_Stop clears VoiceBuffer, so its play state and
    // committed size can still be read.
    const SoundBufferPtr b = sg.g().sound.VoiceBuffer;
    gate.WaitReached(3);
    Sound_Stop(sg.g(), 1);
    EXPECT_FALSE(VoiceDecode_Running(sg.g()));
    EXPECT_FALSE(sg.g().sound.VoiceBuffer);
    EXPECT_FALSE(b->Playing());
    // Compared again after a pause of 20 ms. A worker still running would have raised the count by
    // then.
    const int stoppedAt = steps;
    EXPECT_LT(b->Committed(), v.declaredPcm / 2) << "the decoding was cut short";
    EXPECT_EQ(D().voice.context.active, 0);
    EXPECT_TRUE(D().voice.compressed.empty());
    // The stop clears this flag to end the worker and must set it again, or the next voice would
    // end at once.
    EXPECT_EQ(D().VoiceKeepDecoding.load(), 1) << "ready for the next voice";
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(steps.load(), stoppedAt) << "no step after the stop";

    // Can be replaced here because the worker has already ended. The second voice then decodes
    // without the delays.
    Decoding(sg.g()).workerStepHook = nullptr;
    ASSERT_TRUE(Sound_Play(sg.g(), 2, 1));
    ASSERT_TRUE(WaitUntilWorkerDone(sg.g()));
    EXPECT_EQ(sg.g().sound.VoiceBuffer->Committed(), v.declaredPcm) << "the next voice decodes whole";
}

// Starts four voices in a row without waiting for any to finish. Kinds 2 and 6 both play a voice
// of character 0 and share one VoiceBuffer, so each start has to stop the voice before it.
TEST_F(VoiceTest, NextVoiceStopsTheWorkerOfThePrevious) {
    SoundGame::Voice v;
    v.ogg = EncodeVorbis(NoisyTone(3.0, 330, 44100, 0.6f), 1, 44100);
    v.declaredPcm = ReferenceDecode(v.ogg).Bytes();
    Setup(v);
    // Slows each step down, to make it likely that a worker is still busy when the next voice
    // starts.
    Decoding(sg.g()).workerStepHook = [](int) { std::this_thread::sleep_for(1ms); };
    std::vector<SoundBufferPtr> voices;
    for (int kind : {2, 6, 2, 6}) {
        ASSERT_TRUE(Sound_Play(sg.g(), kind, 1));
        voices.push_back(sg.g().sound.VoiceBuffer);
    }
    // Leaves out the last voice, the one that should still be playing.
    for (size_t i = 0; i + 1 < voices.size(); ++i) EXPECT_FALSE(voices[i]->Playing()) << i;
    EXPECT_TRUE(voices.back()->Playing());
    EXPECT_EQ(sg.hp->audio.PlayingCount(), 1u);
}

// Destroying the game must end the worker by itself. The test passes if this neither hangs nor
// crashes, and the fixture's destructor then finds no game and skips closing the device.
TEST_F(VoiceTest, GameEndingWhileDecodingStopsTheWorker) {
    SoundGame::Voice v;
    v.ogg = EncodeVorbis(NoisyTone(3.0, 330, 44100, 0.6f), 1, 44100);
    v.declaredPcm = ReferenceDecode(v.ogg).Bytes();
    Setup(v);
    Decoding(sg.g()).workerStepHook = [](int) { std::this_thread::sleep_for(1ms); };
    ASSERT_TRUE(Sound_Play(sg.g(), 2, 1));
    EXPECT_TRUE(VoiceDecode_Running(sg.g()));
    sg.game.reset();  // without closing the device first
}

TEST_F(VoiceTest, DeclaredSizeTooSmallCutsTheVoiceAtTheBufferEnd) {
    SoundGame::Voice v;
    v.ogg = EncodeVorbis(NoisyTone(2.0, 330, 44100, 0.6f), 1, 44100);
    const Reference ref = ReferenceDecode(v.ogg);
    // The buffer is the declared size plus 16 bytes, and decoding must stop at its end. A declared
    // 0 still leaves room for 8 samples. 30001 gives an odd 30017 bytes, of which the 15008 whole
    // samples are compared.
    for (uint32_t declared : {0u, 1000u, 30001u}) {
        v.declaredPcm = declared;
        sg.WriteVoiceArchive(1, {v, v});
        // Started once only. Later passes rewrite the archive under the running game, and kind 3
        // then plays from the new file of character 1.
        if (!sg.game) sg.Start();
        ASSERT_TRUE(Sound_Play(sg.g(), 3, 1));
        ASSERT_TRUE(WaitUntilWorkerDone(sg.g()));
        const SoundBufferPtr b = sg.g().sound.VoiceBuffer;
        ASSERT_TRUE(b) << declared;
        EXPECT_EQ(b->Size(), declared + 16);
        EXPECT_EQ(b->Committed(), declared + 16);
        EXPECT_EQ(SamplesOf(b->Data(), (declared + 16) / 2),
                  std::vector<int16_t>(ref.samples.begin(), ref.samples.begin() + (declared + 16) / 2));
    }
}

// The declared size counts the stream's own layout: 22050 stereo frames of 4 bytes are 88200
// bytes. One second of mono at 44100 Hz takes just as many, so the converted voice fits the same
// buffer.
TEST_F(VoiceTest, OtherLayoutsPlayConverted) {
    SoundGame::Voice v;
    v.ogg = EncodeVorbis(Tone(1.0, 500, 22050, 2, 0.5f), 2, 22050);
    v.declaredPcm = ReferenceDecode(v.ogg).Bytes();  // 22050 frames of two samples
    Setup(v);
    ASSERT_TRUE(Sound_Play(sg.g(), 2, 1));
    ASSERT_TRUE(WaitUntilWorkerDone(sg.g()));
    const SoundBufferPtr b = sg.g().sound.VoiceBuffer;
    EXPECT_EQ(b->Size(), 88200u + 16) << "one second of mono 44100 Hz";
    // Leaves 8 samples of play either way for the rate conversion at the ends.
    EXPECT_NEAR(double(b->Committed()), 88200.0, 16.0);
}

// A movie line is decoded inside the call that starts it, so everything is committed on return and
// no worker runs.
TEST_F(VoiceTest, MovieLineIsDecodedWholeBeforeItStarts) {
    SoundGame::Voice v;
    v.ogg = EncodeVorbis(NoisyTone(2.0, 330, 44100, 0.6f), 1, 44100);
    const Reference ref = ReferenceDecode(v.ogg);
    v.declaredPcm = ref.Bytes();
    sg.WriteVoiceArchive(11, {v});
    sg.Start();
    sg.g().ui.History[0].voicePan = 2;
    // The path has a backslash and a capital letter while the file on disk is snd/data11.odn, so
    // the lookup has to bridge both.
    const SoundBufferPtr b = OggSound_StartLine(sg.g(), "Snd\\data11.odn", 0, -600, 3);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->Playing());
    EXPECT_FALSE(b->Looping());
    EXPECT_EQ(b->Committed(), ref.Bytes());
    EXPECT_EQ(b->Pan(), kPanRight);
    EXPECT_EQ(b->Volume(), -600);
    EXPECT_EQ(D().lines[3].context.active, 0);
    EXPECT_FALSE(VoiceDecode_Running(sg.g()));

    bool missing = false;
    EXPECT_FALSE(OggSound_StartLine(sg.g(), "snd\\nothing.odn", 0, 0, 1, &missing));
    EXPECT_TRUE(missing);
    EXPECT_TRUE(sg.hp->boxes.shown.empty()) << "a line's missing archive is no reason to stop the game";
    // `missing` is still true from the call before, so the check after this one shows that an
    // existing archive resets it. The flag reports an absent archive, not an absent entry.
    EXPECT_FALSE(OggSound_StartLine(sg.g(), "Snd\\data11.odn", 5, 0, 1, &missing)) << "no such entry";
    EXPECT_FALSE(missing);
    EXPECT_FALSE(OggSound_StartLine(sg.g(), "Snd\\data11.odn", 0, 0, 5)) << "no such line";
}

TEST_F(VoiceTest, RawSoundFromAnArchiveByPath) {
    sg.WriteRawArchive("data09.odn", {RawPcm(100, 7), RawPcm(50, 9)});
    sg.Start();
    // Entries count from 0, so 1 is the second: 50 samples or 100 bytes, without the 16 spare
    // bytes a voice buffer gets. The sound is loaded but not started.
    const SoundBufferPtr b = RawSound_LoadPath(sg.g(), "DATA09.ODN", 1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Size(), 100u);
    EXPECT_FALSE(b->Playing());
    EXPECT_EQ(b->Profile(), BufferProfile::Raw);
    EXPECT_EQ(SamplesOf(b->Data(), 50), SamplesOf(RawPcm(50, 9).data(), 50));
    bool missing = false;
    EXPECT_FALSE(RawSound_LoadPath(sg.g(), "data10.odn", 0, &missing));
    EXPECT_TRUE(missing);
}
