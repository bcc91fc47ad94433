#pragma once
// The demo game's own entries, read straight from its archives, so the benchmarks measure the
// pictures and voices the game ships rather than made-up ones that take the fast paths.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "archive/format/index.h"

#ifndef ADV_DEMO_GAME_DIR
#define ADV_DEMO_GAME_DIR ""
#endif

namespace demo_data {

// ADV_DEMO_GAME overrides the game directory the build packed.
inline std::string GameDir() {
    if (const char* env = std::getenv("ADV_DEMO_GAME"); env && *env) return env;
    return ADV_DEMO_GAME_DIR;
}

struct Entry {
    std::string name;  // "Data00.odn #4"
    int number = 0;
    std::vector<uint8_t> bytes;
    uint32_t sizeField = 0;
};

// Every entry with bytes of its own (entries sharing an offset are read once), at least
// `minBytes` long so that placeholders do not count as pictures.
inline std::vector<Entry> Entries(const std::string& relPath, odn::IndexKind kind, size_t minBytes) {
    std::vector<Entry> out;
    odn::FileSource f;
    if (!f.Open(GameDir() + "/" + relPath)) return out;
    const odn::IndexListing all = odn::ReadIndex(f, kind);
    if (!all.ok()) return out;
    std::set<uint64_t> seen;
    for (size_t i = 0; i < all.entries.size(); ++i) {
        const odn::EntryLocation& e = all.entries[i];
        if (e.length < minBytes || !seen.insert(e.offset).second) continue;
        Entry d;
        d.name = relPath + " #" + std::to_string(i);
        d.number = int(i);
        d.sizeField = e.sizeField;
        d.bytes.resize(size_t(e.length));
        if (!f.Read(e.offset, d.bytes.data(), d.bytes.size())) continue;
        out.push_back(std::move(d));
    }
    return out;
}

inline std::vector<Entry> Backgrounds() { return Entries("Data00.odn", odn::IndexKind::Relative, 1024); }
inline std::vector<Entry> Sprites() { return Entries("data01.odn", odn::IndexKind::Absolute, 1024); }
inline std::vector<Entry> Voices() {
    std::vector<Entry> all;
    for (int a = 0; a < 4; ++a)
        for (Entry& e : Entries("Snd/data0" + std::to_string(a) + ".odn", odn::IndexKind::Sound, 1024))
            all.push_back(std::move(e));
    return all;
}

}  // namespace demo_data
