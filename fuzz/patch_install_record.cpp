// Any bytes as an installer file, mapped onto a small Wine prefix made once.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "patch/core/install.h"

namespace fs = std::filesystem;

// Kept at file scope because an exit handler takes no arguments. It is constructed before the
// handler is registered, so it is still alive when the handler runs.
static fs::path g_root;

static void RemovePrefix() {
    // The error_code form keeps a failed removal from throwing during exit.
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

static const sndpatch::WineLocation& Prefix() {
    static sndpatch::WineLocation wine = [] {
        std::string tmpl = (fs::temp_directory_path() / "fuzz-sndpatch-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so tmpl holds the real folder name only
        // after this call.
        if (!mkdtemp(tmpl.data())) abort();
        fs::path root = tmpl;
        g_root = root;
        std::atexit(RemovePrefix);
        fs::create_directories(root / "drive_c" / "Games" / "Mirelune" / "Snd");
        fs::create_directories(root / "drive_c" / "windows" / "system32");
        return sndpatch::WineLocation{root, root / "drive_c" / "windows" / "system32", {}};
    }();
    return wine;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    auto record = sndpatch::ParseInstallRecord(bytes, error);
    if (!record) return 0;
    const auto& wine = Prefix();
    auto dir = sndpatch::MapWindowsDir(wine, record->windowsDir, error);
    // Whatever the record says, the directory found lies inside the prefix's drive.
    if (dir) {
        // Both sides are resolved first, so links and dot-dots in existing parts can't hide an
        // escape. A sibling of drive_c gives a path starting with "..", while drive_c itself gives
        // "." and passes.
        auto rel = fs::relative(fs::weakly_canonical(*dir), fs::weakly_canonical(wine.prefix / "drive_c"));
        if (rel.empty() || *rel.begin() == "..") abort();
    }
    return 0;
}
