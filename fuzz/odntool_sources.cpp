// What pack reads to decide its entries: a list file's lines and the entry numbers of a folder's
// file names. The first byte picks the kind; the rest is a list file, whose lines are also taken
// as the file names of a folder.
#include <cstdlib>
#include <set>

#include "tools/pack_sources.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const tool::Kind kind = tool::Kind(data[0] % 9);
    const tool::Bytes list(data + 1, data + size);
    const std::vector<fs::path> lines = tool::ParseListFile(list, "base");
    for (const fs::path& p : lines)
        if (p.empty()) std::abort();

    // A folder's files: names only, sorted as pack sorts them, without repeats.
    std::set<std::string> names;
    for (const fs::path& p : lines) {
        const std::string n = p.filename().string();
        if (!n.empty() && n != "." && n != "..") names.insert(n);
    }
    std::vector<fs::path> files;
    for (const std::string& n : names) files.push_back(fs::path("dir") / n);
    tool::NumberedFiles placed;
    std::string error;
    if (!tool::PlaceNumberedFiles(kind, "dir", files, placed, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // Every file is packed exactly once; when any name is a number, each sits at its number.
    bool numbered = false;
    for (const fs::path& f : files) {
        const std::string stem = f.stem().string();
        numbered = numbered || (!stem.empty() && stem.size() <= 5 && stem.find_first_not_of("0123456789") == std::string::npos);
    }
    size_t used = 0;
    for (size_t i = 0; i < placed.files.size(); ++i) {
        if (placed.files[i].empty()) continue;
        ++used;
        if (numbered && std::stoul(placed.files[i].stem().string()) != i) std::abort();
        if (!numbered && placed.files[i] != files[i]) std::abort();
    }
    if (used != files.size() || used + placed.gaps != placed.files.size()) std::abort();
    return 0;
}
