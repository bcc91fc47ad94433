// The SDL output: no driver, the silent dummy driver, and the disk driver, whose file holds the
// mixed stream exactly as the sound card would have received it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/sdl/sdl_audio.h"
#include "sound/sound.h"
#include "sound_fixtures.h"

using namespace soundtest;
using namespace std::chrono_literals;

namespace {

// Runs the SDL device on drivers picked through environment variables, which this struct sets
// while it lives and then unsets, without restoring earlier values. It stands before the device in
// each test, so the variables are there for Open and outlast the device. The disk test plays one
// game on the headless device and an identical one on SDL, then compares the file SDL wrote with
// the headless mix.
struct Env {
    Env(std::vector<std::pair<const char*, std::string>> vars) : vars_(std::move(vars)) {
        for (auto& [k, v] : vars_) setenv(k, v.c_str(), 1);
    }
    ~Env() {
        for (auto& [k, v] : vars_) unsetenv(k);
    }
    std::vector<std::pair<const char*, std::string>> vars_;
};

}  // namespace

TEST(SdlAudio, NoDriverFailsCleanly) {
    Env env({{"SDL_AUDIODRIVER", std::string("no-such-driver")}});
    SdlAudioDevice dev;
    EXPECT_FALSE(dev.Open());
    EXPECT_EQ(dev.CreateBuffer(100, BufferProfile::Raw), nullptr);

    SoundGame sg;
    sg.hp = std::make_unique<HeadlessPlatform>(sg.dir);
    sg.hp->platform.audio = &dev;
    Game g(sg.hp->platform);
    EXPECT_FALSE(AudioDevice_Open(g));
    sg.hp->platform.audio = nullptr;
    EXPECT_FALSE(AudioDevice_Open(g)) << "no device object at all";
    // Closing after failed opens, here with no device at all, must do nothing harmful.
    AudioDevice_Close(g);
}

TEST(SdlAudio, DummyDriverPlaysSilently) {
    Env env({{"SDL_AUDIODRIVER", std::string("dummy")}});
    SdlAudioDevice dev;
    ASSERT_TRUE(dev.Open());
    auto b = dev.CreateBuffer(4410 * 2, BufferProfile::Raw);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->Play(true));
    std::this_thread::sleep_for(50ms);
    // Closed with the buffer still looping, so the output has to let go of a playing sound.
    dev.Close();
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_TRUE(dev.Open()) << "opens again after a close";
    dev.Close();
}

TEST(SdlAudio, DiskDriverReceivesTheMixOfMusicEffectAndVoice) {
    // The process id keeps test runs side by side from sharing a file.
    const std::string file = (std::filesystem::temp_directory_path() / ("advdisk_" + std::to_string(getpid()) + ".raw")).string();
    Env env({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}, {"SDL_DISKAUDIODELAY", "4"}});

    // The same game twice: once on the SDL device, once on the headless one for reference.
    auto build = [](SoundGame& sg) {
        sg.WriteRawArchive("data03.odn", {RawPcm(10, 0), RawPcm(30000, 3000)});
        sg.WriteRawArchive("data04.odn", {RawPcm(10, 0), RawPcm(8000, -9000)});
        SoundGame::Voice v;
        v.ogg = EncodeVorbis(NoisyTone(1.0, 440, 44100, 0.5f), 1, 44100);
        v.declaredPcm = ReferenceDecode(v.ogg).Bytes();
        sg.WriteVoiceArchive(0, {v, v});
        sg.hp = std::make_unique<HeadlessPlatform>(sg.dir);
    };
    auto play = [](Game& g) {
        ASSERT_TRUE(Sound_Play(g, 0, 1));
        ASSERT_TRUE(Sound_Play(g, 1, 1));
        ASSERT_TRUE(Sound_Play(g, 2, 1));
        // Unwritten parts of a voice mix as silence, so both runs wait up to five seconds for the
        // decoder; otherwise the two streams could differ by timing.
        for (int i = 0; i < 5000 && VoiceDecode_Running(g); ++i) std::this_thread::sleep_for(1ms);
        ASSERT_FALSE(VoiceDecode_Running(g));
    };

    SoundGame ref;
    build(ref);
    ref.game = std::make_unique<Game>(ref.hp->platform);
    ASSERT_TRUE(AudioDevice_Open(ref.g()));
    play(ref.g());
    const auto expected = ref.hp->audio.MixFrames(44100);

    SdlAudioDevice sdl;  // outlives the game that plays on it
    SoundGame live;
    build(live);
    live.hp->platform.audio = &sdl;
    live.game = std::make_unique<Game>(live.hp->platform);
    ASSERT_TRUE(AudioDevice_Open(live.g())) << SDL_GetError();
    sdl.SetPaused(true);  // all three start on the same output frame, as in the reference
    play(live.g());
    sdl.SetPaused(false);
    // The second compared is 176400 bytes; the extra 200000 leave over a second for silence
    // written ahead of the sounds.
    for (int i = 0; i < 400 && std::filesystem::file_size(file) < 44100 * 4 + 200000; ++i) std::this_thread::sleep_for(10ms);
    // Closing ends the writing before the file is read.
    AudioDevice_Close(live.g());

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> got(bytes.size() / 2);
    std::memcpy(got.data(), bytes.data(), got.size() * 2);
    std::filesystem::remove(file);

    size_t onset = 0;
    while (onset < got.size() && got[onset] == 0) ++onset;
    // Rounds down to a left sample, since a frame's first nonzero value could be the right one: 7
    // becomes 6.
    onset &= ~size_t(1);
    ASSERT_GE(got.size(), onset + expected.size()) << "the disk device wrote too little";
    // The start was found by skipping zeros, which lines the streams up just when the mix itself
    // begins with a nonzero sample.
    ASSERT_NE(expected[0], 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + long(onset)))
        << "the sound card's stream differs from the headless mix";
}
