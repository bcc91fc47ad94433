// A game saving in a loop is killed at random moments; every slot and the system file it leaves
// are whole: the old contents or the new, never a mix, and they load. The CI form kills a dozen
// times; scripts/save_crash.sh runs it with 200 kills (ADV_CRASH_KILLS).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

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

TEST_F(CrashTest, SlotsAndTheSystemFileAreWholeAfterEveryKill) {
    const char* env = std::getenv("ADV_CRASH_KILLS");
    const int kills = env ? std::max(1, std::atoi(env)) : 12;
    std::mt19937 random(12345);
    g->script.CurrentBlock = 1;
    for (int k = 0; k < kills; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) SaveForever(*g, uint32_t(k) * 100000u);
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended on its own";

        for (int slot = 0; slot < kSlots; ++slot) {
            if (!std::filesystem::exists(Slot(slot))) continue;
            const std::vector<uint8_t> b = ReadFile(Slot(slot));
            ASSERT_EQ(b.size(), 68766u) << "kill " << k << " slot " << slot;
            ASSERT_TRUE(SaveSlot_Check(b)) << "kill " << k << " slot " << slot;
            for (int i = 101; i < 201; ++i) ASSERT_EQ(b[i], b[101]) << "kill " << k << ": slot " << slot << " is torn";
            Game loaded(plat->platform);
            loaded.script.ScenarioBuffer = g->script.ScenarioBuffer;
            ASSERT_TRUE(Save_Read(loaded, slot)) << "kill " << k << " slot " << slot;
        }
        const std::filesystem::path system = game.dir / "data07.odn";
        if (std::filesystem::exists(system)) {
            const std::vector<uint8_t> b = ReadFile(system);
            ASSERT_EQ(b.size(), 32882u) << "kill " << k;
            Game read(plat->platform);
            ASSERT_TRUE(SystemData_Decode(read, b)) << "kill " << k;
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(read.ui.ReadFlags[0][i], (read.settings.TextSpeed >> i) & 1) << "kill " << k << ": torn";
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(read.ui.ReadFlags[255][1016 + i], read.ui.ReadFlags[0][i]) << "kill " << k << ": torn";
        }
    }
    // Temporary files of writes cut short are swept at the next start.
    Restart();
    for (const auto& dir : {game.dir, game.dir / "data"})
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

}  // namespace
