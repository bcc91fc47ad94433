// The demo with one archive damaged at a time, played headless with clicks: every run must end
// with a clean error or play on, never crash, hang or trip a sanitizer. The CI form plays 150
// frames a case; ADV_DAMAGED_FRAMES=600 is the long form (scripts/damaged_demo.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace {

// Damages one archive of a private copy of the demo, plays it in a separate headless process and
// judges the run by its exit status. Apply reads the archive into memory, changes it according to
// the Damage kind and writes it back, and the test does this for each pairing of archive and kind.
// Runs are started in batches and then waited for, so several play at once. The random kinds draw
// from a generator seeded by the case's position, so a failing case can be repeated.
std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Store(const fs::path& p, const std::vector<uint8_t>& b) {
    // Removing the old entry first means a new file is created. If the path were a link, writing
    // through it would change the file it points to.
    fs::remove_all(p);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

bool IsHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Every 8-digit hex field in the index part (after an entry name) says "huge" instead.
void HugeFields(std::vector<uint8_t>& b) {
    const size_t end = std::min<size_t>(b.size(), 4096);
    for (size_t p = 0; p + 16 <= end; ++p) {
        if (b[p] != 'd' || b[p + 1] != 'a' || b[p + 2] != 't' || b[p + 3] != 'a') continue;
        // Looks at two fields after the eight-character name. Where an index has only one, the
        // second position holds the next name, such as data0001, whose t is no hex digit, so it is
        // left alone.
        for (size_t f = p + 8; f + 8 <= end && f < p + 24; f += 8) {
            bool hex = true;
            for (size_t i = 0; i < 8; ++i) hex = hex && IsHex(b[f + i]);
            if (hex) std::memcpy(&b[f], "fffffff0", 8);
        }
    }
}

enum class Damage { CutShort, CutHalf, CutLastByte, FlipIndex, Empty, Directory, Huge, Random };

struct Case {
    std::string archive;
    Damage damage;
    std::string Name() const {
        // Indexed by the value of Damage, so the names must stay in the order of the enum.
        const char* names[] = {"cut16", "cuthalf", "cutlast", "flip", "empty", "dir", "huge", "random"};
        std::string n = archive + "_" + names[int(damage)];
        for (char& c : n)
            if (c == '/') c = '_';
        return n;
    }
};

void Apply(const fs::path& file, Damage d, uint32_t seed) {
    std::vector<uint8_t> b = Slurp(file);
    std::mt19937 rng(seed);
    switch (d) {
        // The minimum keeps a file that is already shorter than 16 bytes from being padded with
        // zeros.
        case Damage::CutShort: b.resize(std::min<size_t>(b.size(), 16)); break;
        case Damage::CutHalf: b.resize(b.size() / 2); break;
        case Damage::CutLastByte: if (!b.empty()) b.pop_back(); break;
        case Damage::FlipIndex:
            // The mask is 1 to 255 and never 0, so each of the 24 hits changes the byte it lands
            // on, within the first 256 bytes.
            for (int i = 0; i < 24 && !b.empty(); ++i) b[rng() % std::min<size_t>(b.size(), 256)] ^= uint8_t(1 + rng() % 255);
            break;
        case Damage::Empty: b.clear(); break;
        case Damage::Directory:
            fs::remove_all(file);
            fs::create_directories(file);
            // Leaves before Store, which would remove the new folder and put a file in its place.
            return;
        case Damage::Huge: HugeFields(b); break;
        case Damage::Random:
            for (auto& c : b) c = uint8_t(rng());
            break;
    }
    Store(file, b);
}

}  // namespace

TEST(DamagedGame, EveryDamagedArchiveEndsCleanlyOrPlaysOn) {
    const char* frameEnv = std::getenv("ADV_DAMAGED_FRAMES");
    const int frames = frameEnv && *frameEnv ? std::atoi(frameEnv) : 150;
    const std::vector<std::string> archives = {"Data00.odn", "data01.odn", "data02.odn", "data03.odn",
                                               "data04.odn", "data05.odn", "data06.odn", "Snd/data00.odn",
                                               "Snd/data01.odn", "Snd/data02.odn", "Snd/data03.odn"};
    std::vector<Case> cases;
    for (const auto& a : archives)
        for (Damage d : {Damage::CutShort, Damage::CutHalf, Damage::CutLastByte, Damage::FlipIndex, Damage::Empty,
                         Damage::Directory, Damage::Huge, Damage::Random})
            cases.push_back({a, d});

    std::vector<std::string> input = {"1 answer yes"};
    // With 150 frames this gives 12 clicks, at frames 10, 22 and so on up to 142.
    for (int f = 10; f < frames; f += 12) input.push_back(std::to_string(f) + " click 320 240");
    int clean = 0, played = 0;
    uint32_t seed = 1;
    // A few runs at a time: each is one process on one core.
    const size_t width = std::max(2u, std::thread::hardware_concurrency() / 2);
    for (size_t first = 0; first < cases.size(); first += width) {
        std::vector<std::pair<const Case*, int>> running;
        for (size_t k = first; k < std::min(cases.size(), first + width); ++k) {
            const Case& c = cases[k];
            const std::string game = e2e::GameCopy("damaged_" + c.Name());
            Apply(fs::path(game) / c.archive, c.damage, seed++);
            const std::string dir = e2e::TempDir("damaged_run_" + c.Name());
            const std::string in = dir + "/input.txt";
            {
                // The inner block closes the file before the player is started, so the player
                // finds all the input lines on disk.
                std::ofstream out(in);
                for (const auto& l : input) out << l << '\n';
            }
            // A sanitizer report ends the run with its own status, which no clean end uses.
            const int pid = e2e::Spawn({e2e::PlayerPath(), "--headless", "--frames", std::to_string(frames), "--input", in,
                                        game},
                                       {"ASAN_OPTIONS=detect_leaks=1:exitcode=86", "UBSAN_OPTIONS=halt_on_error=1:exitcode=86",
                                        "XDG_RUNTIME_DIR=" + dir});
            ASSERT_GT(pid, 0) << c.Name();
            running.emplace_back(&c, pid);
        }
        // The whole batch is collected before the next one starts, so no more than width games run
        // at a time. The pointers to the cases stay good because the list no longer grows.
        for (const auto& [c, pid] : running) {
            const int status = e2e::WaitFor(pid, 300);
            EXPECT_NE(status, -2) << c->Name() << " hangs";
            // 0 means the game played on and 1 that it ended with its error; a crash or a
            // sanitizer's 86 fails here.
            EXPECT_TRUE(status == 0 || status == 1) << c->Name() << " ended with status " << status;
            (status == 0 ? played : clean) += 1;
        }
    }
    std::printf("damaged games: %zu cases, %d played on, %d ended with the missing-archive error\n", cases.size(),
                played, clean);
}
