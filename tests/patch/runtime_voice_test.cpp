// The reason for the patch: the runtime sizes a voice's buffer by the size field the patch
// writes, so a patched archive plays every voice whole, in a buffer of exactly that size.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "patch/core/patch_archives.h"
#include "platform/headless/headless.h"
#include "shell/game.h"
#include "sound/audio_device.h"
#include "sound/sound.h"
#include "tests/patch/patch_fixture.h"

TEST(RuntimeVoice, PatchedArchivePlaysEachVoiceInABufferOfItsDecodedSize) {
    patchtest::WinePrefix wine;
    patchtest::EditionContent content;
    std::filesystem::path dir = wine.Install(true, "Mirelune", content.Archives());
    ASSERT_TRUE(sndpatch::PatchArchives(dir).ok);

    HeadlessPlatform hp(dir);
    auto game = std::make_unique<Game>(hp.platform);
    Game& g = *game;
    ASSERT_TRUE(AudioDevice_Open(g));
    for (int k = 0; k < 3; ++k) {
        for (size_t e = 0; e < content.framesOf[k].size(); ++e) {
            SCOPED_TRACE("Snd\\data0" + std::to_string(k) + ".odn entry " + std::to_string(e));
            ASSERT_TRUE(Sound_Play(g, 2 + k, int(e)));
            ASSERT_TRUE(g.sound.VoiceBuffer);
            for (int i = 0; i < 500 && VoiceDecode_Running(g); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_FALSE(VoiceDecode_Running(g));
            const uint32_t pcm = uint32_t(content.framesOf[k][e]) * 2;
            EXPECT_EQ(g.sound.VoiceBuffer->Size(), pcm + 16);
            EXPECT_EQ(g.sound.VoiceBuffer->Committed(), pcm);  // decoded whole, nothing cut off
        }
    }
    AudioDevice_Close(g);
}

// Archives that odntool packs in the old layout are what the patch takes in.
TEST(RuntimeVoice, OdntoolOldLayoutIsPatched) {
    const std::filesystem::path odntool = std::filesystem::path(ADV_BINARY_DIR) / "odntool";
    if (!std::filesystem::exists(odntool)) GTEST_SKIP() << "odntool not built";
    patchtest::WinePrefix wine;
    std::filesystem::path oggs = wine.Root() / "oggs", dir = wine.Root() / "inst";
    const int frames[] = {4502, 20000, 700};
    for (int i = 0; i < 3; ++i) patchtest::WriteFile(oggs / ("000" + std::to_string(i) + ".ogg"), patchtest::Tone(frames[i]));
    for (int k = 0; k < 3; ++k) {
        std::string cmd = "'" + odntool.string() + "' pack voice-old '" + oggs.string() + "' '" +
                          wine.ArchivePath(dir, k).string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        ASSERT_EQ(sndpatch::CheckVoiceArchive(patchtest::ReadFile(wine.ArchivePath(dir, k))).layout,
                  sndpatch::ArchiveLayout::Old);
    }
    ASSERT_TRUE(sndpatch::PatchArchives(dir).ok);
    patchtest::Bytes b = patchtest::ReadFile(wine.ArchivePath(dir, 0));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 24), "data0000000000480000232c");
}
