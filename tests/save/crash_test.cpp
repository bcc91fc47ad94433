// A game saving in a loop, or writing only its system file, is killed at random moments; every
// slot and the system file it leaves are whole: the old contents or the new, never a mix, and
// they load. The CI form kills a dozen times; scripts/save_crash.sh runs it with 200 kills
// (ADV_CRASH_KILLS).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <random>
#include <thread>

#include "shell/headless_run.h"
#include "tests/save/save_fixture.h"

namespace {

using CrashTest = SaveFixture;

constexpr int kSlots = 3;

// Everything a save writes carries the same serial, so a file mixing two saves shows it.
void Stamp(Game& g, uint32_t serial) {
    for (uint8_t& c : g.script.Counters) c = uint8_t(serial);
    g.script.CommandCounter = int32_t(serial % 60000);
    g.settings.TextSpeed = uint8_t(serial & 3);
    for (int i = 0; i < 8; ++i) g.ui.ReadFlags[0][i] = (serial >> i) & 1;
    for (int i = 0; i < 8; ++i) g.ui.ReadFlags[255][1016 + i] = (serial >> i) & 1;
}

[[noreturn]] void SaveForever(Game& g, uint32_t start) {
    for (uint32_t serial = start;; ++serial) {
        Stamp(g, serial);
        Save_Write(g, int(serial % kSlots));
    }
}

// Settings, read marks and unlocks only: many more system-file writes per kill than saving gives.
[[noreturn]] void WriteSystemFileForever(Game& g, uint32_t start) {
    for (uint32_t serial = start;; ++serial) {
        Stamp(g, serial);
        for (int i = 0; i < 8; ++i) g.script.OmakeFlags[511 - i] = (serial >> i) & 1;
        SystemData_Write(g);
    }
}

int Kills() {
    const char* env = std::getenv("ADV_CRASH_KILLS");
    return env ? std::max(1, std::atoi(env)) : 12;
}

// Starts a child that runs `work` and kills it after a random while.
void KillWhile(std::mt19937& random, const std::function<void()>& work) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        work();
        _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writing child ended on its own";
}

// A system file the stamps of one write all agree on; false when it is torn or does not read.
bool WholeSystemFile(Platform& platform, const std::vector<uint8_t>& b, bool withUnlocks) {
    if (b.size() != 32882u) return false;
    Game read(platform);
    if (!SystemData_Decode(read, b)) return false;
    for (int i = 0; i < 2; ++i)
        if (read.ui.ReadFlags[0][i] != ((read.settings.TextSpeed >> i) & 1)) return false;
    for (int i = 0; i < 8; ++i) {
        if (read.ui.ReadFlags[255][1016 + i] != read.ui.ReadFlags[0][i]) return false;
        if (withUnlocks && read.script.OmakeFlags[511 - i] != read.ui.ReadFlags[0][i]) return false;
    }
    return true;
}

TEST_F(CrashTest, SlotsAndTheSystemFileAreWholeAfterEveryKill) {
    const int kills = Kills();
    std::mt19937 random(12345);
    g->script.CurrentBlock = 1;
    int checked = 0, torn = 0;
    for (int k = 0; k < kills; ++k) {
        KillWhile(random, [&] { SaveForever(*g, uint32_t(k) * 100000u); });
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!std::filesystem::exists(Slot(slot))) continue;
            ++checked;
            const std::vector<uint8_t> b = ReadFile(Slot(slot));
            bool whole = b.size() == 68766u && SaveSlot_Check(b);
            for (int i = 101; whole && i < 201; ++i) whole = b[i] == b[101];
            if (!whole) {
                ++torn;
                ADD_FAILURE() << "kill " << k << ": slot " << slot << " is torn";
                continue;
            }
            Game loaded(plat->platform);
            loaded.script.ScenarioBuffer = g->script.ScenarioBuffer;
            EXPECT_TRUE(Save_Read(loaded, slot)) << "kill " << k << " slot " << slot;
        }
        const std::filesystem::path system = game.dir / "data07.odn";
        if (std::filesystem::exists(system)) {
            ++checked;
            if (!WholeSystemFile(plat->platform, ReadFile(system), false)) {
                ++torn;
                ADD_FAILURE() << "kill " << k << ": the system file is torn";
            }
        }
    }
    std::printf("saving: %d kills, %d files checked, %d torn\n", kills, checked, torn);
    // Temporary files of writes cut short are swept at the next start.
    Restart();
    for (const auto& dir : {game.dir, game.dir / "data"})
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

}  // namespace

namespace {

TEST_F(CrashTest, TheSystemFileIsWholeAfterEveryKillAndTheGameStartsOnIt) {
    const int kills = Kills();
    std::mt19937 random(777);
    const std::filesystem::path system = game.dir / "data07.odn";
    int checked = 0, torn = 0;
    for (int k = 0; k < kills; ++k) {
        KillWhile(random, [&] { WriteSystemFileForever(*g, uint32_t(k) * 100000u); });
        if (!std::filesystem::exists(system)) continue;
        ++checked;
        if (!WholeSystemFile(plat->platform, ReadFile(system), true)) {
            ++torn;
            ADD_FAILURE() << "kill " << k << ": the system file is torn";
        }
    }
    std::printf("system file: %d kills, %d files checked, %d torn\n", kills, checked, torn);
    EXPECT_GT(checked, 0) << "no write finished before any kill: the kills come too early to test anything";

    // The next start reads what the last write left, sweeps the cut-short temporaries and keeps
    // no damaged copy aside.
    Restart();
    ASSERT_TRUE(SystemData_Read(*g));
    const std::vector<uint8_t> last = ReadFile(system);
    EXPECT_EQ(SystemData_Encode(*g), last);
    EXPECT_FALSE(std::filesystem::exists(game.dir / "data07.odn.bad"));
    for (const auto& e : std::filesystem::directory_iterator(game.dir))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

    // And the whole program starts on it and plays a second.
    HeadlessPlatform again(game.dir);
    HeadlessOptions run;
    run.frames = 30;
    EXPECT_EQ(RunHeadless(again, run, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(game.dir / "data07.odn.bad"));
}

}  // namespace
