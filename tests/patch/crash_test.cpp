// sndpatch killed at random moments while it patches: every archive it leaves is the old one or
// the patched one, never a mix; a later run finishes the job and leaves nothing of the cut runs
// behind, and the game plays the voices. The CI form kills a dozen times; scripts/patch_crash.sh
// runs it longer (ADV_CRASH_KILLS).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "patch/core/patch_archives.h"
#include "platform/headless/headless.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "tests/patch/patch_fixture.h"

namespace fs = std::filesystem;

namespace {

int Kills() {
    const char* env = std::getenv("ADV_CRASH_KILLS");
    return env ? std::max(1, std::atoi(env)) : 12;
}

// Files a cut-short run may leave beside the archives: any hidden file there is one.
int Leftovers(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string()[0] == '.';
    return n;
}

TEST(PatchCrash, EveryArchiveIsOldOrPatchedAfterEveryKill) {
    patchtest::WinePrefix wine;
    patchtest::EditionContent content;
    const fs::path dir = wine.Install(true, "Mirelune", content.Archives());
    const fs::path folder = wine.ArchivePath(dir, 0).parent_path();
    patchtest::Bytes before[3], after[3];
    for (int k = 0; k < 3; ++k) before[k] = patchtest::ReadFile(wine.ArchivePath(dir, k));

    // One whole run gives the patched bytes and how long a run takes, so kills fall inside runs.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(sndpatch::PatchArchives(dir, {1}).ok);
    const auto runUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    for (int k = 0; k < 3; ++k) after[k] = patchtest::ReadFile(wine.ArchivePath(dir, k));

    const int kills = Kills();
    std::mt19937 random(4242);
    int checked = 0, torn = 0, finished = 0;
    for (int kill = 0; kill < kills; ++kill) {
        // Half the runs start from what the last kill left: a run cut between two renames is
        // then cut again.
        if (kill % 2 == 0)
            for (int k = 0; k < 3; ++k) patchtest::WriteFile(wine.ArchivePath(dir, k), before[k]);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(sndpatch::PatchArchives(dir, {1}).ok ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % uint64_t(runUs + runUs / 4 + 1)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "kill " << kill << ": the run failed on its own";
            ++finished;
        }
        for (int k = 0; k < 3; ++k) {
            ++checked;
            const patchtest::Bytes b = patchtest::ReadFile(wine.ArchivePath(dir, k));
            if (b != before[k] && b != after[k]) {
                ++torn;
                ADD_FAILURE() << "kill " << kill << ": archive " << k << " is neither old nor patched";
            }
        }
    }
    std::printf("patching: %d kills (%d runs ended first), %d archives checked, %d torn, %d leftover files\n", kills,
                finished, checked, torn, Leftovers(folder));

    // The next run finishes what the kills cut short and clears their temporary files.
    ASSERT_TRUE(sndpatch::PatchArchives(dir, {1}).ok);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(patchtest::ReadFile(wine.ArchivePath(dir, k)), after[k]) << "archive " << k;
    EXPECT_EQ(Leftovers(folder), 0);

    // The game plays a voice of each archive.
    HeadlessPlatform hp(dir);
    auto game = std::make_unique<Game>(hp.platform);
    ASSERT_TRUE(AudioDevice_Open(*game));
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(Sound_Play(*game, 2 + k, 0)) << "archive " << k;
        for (int i = 0; i < 500 && VoiceDecode_Running(*game); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(game->sound.VoiceBuffer);
        EXPECT_EQ(game->sound.VoiceBuffer->Committed(), uint32_t(content.framesOf[k][0]) * 2) << "archive " << k;
    }
    AudioDevice_Close(*game);
}

}  // namespace
