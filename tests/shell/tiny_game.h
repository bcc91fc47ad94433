#pragma once
// A game directory made in the test: a scenario archive from the given blocks of script text.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/format/writers.h"

class TinyGame {
public:
    // Block 0 starts with the window-naming command; the rest follow as written.
    explicit TinyGame(const std::vector<std::string>& blocks, bool withScenario = true) {
        static std::atomic<int> serial{0};
        dir = std::filesystem::temp_directory_path() /
              ("advshell_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (!withScenario) return;
        std::vector<odn::Bytes> entries;
        for (const std::string& b : blocks) entries.emplace_back(b.begin(), b.end());
        odn::Bytes archive;
        odn::BuildScrambledArchive(entries, archive);
        std::ofstream(dir / "data02.odn", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    }
    ~TinyGame() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TinyGame(const TinyGame&) = delete;
    TinyGame& operator=(const TinyGame&) = delete;

    std::filesystem::path dir;
};

// Every test program gets a lock directory of its own, so a copy of the game running on the
// desktop (or another test program) never counts as a running copy here.
inline void UsePrivateLockDir() {
    static const std::string d = [] {
        auto p = std::filesystem::temp_directory_path() / ("advlock_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p.string();
    }();
    ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
}
