#pragma once
// What the game side of the archives keeps for one run.
#include <mutex>
#include <set>
#include <tuple>

struct ArchiveState {
    // Damaged entries already told on stderr, by archive, archive number and entry: a picture or
    // sound the script asks for again is told once. Loads run on more than one thread.
    std::mutex toldLock;
    std::set<std::tuple<int, int, int>> damagedTold;
};
