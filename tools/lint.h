#pragma once
// odntool lint: what a scenario asks for that the game cannot do, found before anyone plays it.
// Findings name the block's file as `extract` writes it (0100.txt) and the line there.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tool {

struct LintFinding {
    std::string file;
    int line = 0;
    std::string message;
};

// Entries each archive of the game holds; -1 when the archive was not found (not checked then).
struct LintArchives {
    int backgrounds = -1, sprites = -1, music = -1, effects = -1, frames = -1;
    std::map<int, int> voices;  // voice archive number (Snd/dataNN.odn) -> entries
};

// Blocks of data02.odn as stored (CP932 text), in entry order.
std::vector<LintFinding> LintScenario(const std::vector<std::vector<uint8_t>>& blocks, const LintArchives& archives);

// "0100.txt:12: message"
std::string FormatFinding(const LintFinding& f);

}  // namespace tool
