// The window class name at start-up: the scenario's first command names it, and from it come
// the window title, the single-copy lock file and the folder of saves and pictures. Whatever
// bytes the scenario holds, the title is UTF-8 and every file name stays one plain name inside
// its folder. The first input byte picks the form: 0 puts the rest inside the first command's
// quotes, anything else takes the rest as the whole first block.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fuzz/valid_utf8.h"
#include "archive/archive.h"
#include "archive/format/writers.h"
#include "platform/headless/headless.h"
#include "save/save.h"
#include "shell/game.h"
#include "shell/instance_lock.h"
#include "shell/screenshot.h"
#include "shell/startup.h"

namespace fs = std::filesystem;

namespace {

// One plain file name: no separator, no NUL, not "." or "..", short enough for any file system.
bool PlainName(const std::string& n) {
    return !n.empty() && n.size() <= 255 && n != "." && n != ".." && n.find('/') == std::string::npos &&
           n.find('\0') == std::string::npos;
}

const fs::path& Dir() {
    static const fs::path* dir = new fs::path([] {
        const fs::path d = fs::temp_directory_path() / ("adv_fuzz_class_name_" + std::to_string(::getpid()));
        fs::create_directories(d / "run");
        // The lock probes look here only, never at a real session's locks.
        ::setenv("XDG_RUNTIME_DIR", (d / "run").c_str(), 1);
        std::atexit([] { std::error_code ec; fs::remove_all(*dir, ec); });
        return d;
    }());
    return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const fs::path& dir = Dir();
    odn::Bytes block;
    if (data[0] == 0) {
        const std::string head = "%SetInitialize(\"", tail = "\",\"a\",\"b\",\"\");%Game_END();";
        block.assign(head.begin(), head.end());
        block.insert(block.end(), data + 1, data + size);
        block.insert(block.end(), tail.begin(), tail.end());
    } else {
        block.assign(data + 1, data + size);
    }
    odn::Bytes archive;
    if (!odn::BuildScrambledArchive({block}, archive)) return 0;
    std::ofstream(dir / "data02.odn", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

    HeadlessPlatform platform(dir);
    auto g = std::make_unique<Game>(platform.platform);
    if (!LoadScenario(*g)) return 0;
    const char* raw = g->shell.WindowClassName;
    const std::string className(raw, strnlen(raw, sizeof g->shell.WindowClassName));

    const std::string title = Cp932ToUtf8(raw, sizeof g->shell.WindowClassName);
    if (!ValidUtf8(title) || title.find('\0') != std::string::npos) __builtin_trap();

    const std::string lock = InstanceLock::PathFor(className);
    const std::string lockDir = (dir / "run").string() + "/";
    if (lock.compare(0, lockDir.size(), lockDir) != 0 || !PlainName(lock.substr(lockDir.size()))) __builtin_trap();
    // Probing creates nothing and finds no other copy in a folder nobody else uses.
    if (InstanceLock::HeldByOther(className)) __builtin_trap();

    const std::string id = SaveGameId(*g);
    if (!PlainName(id) || id[0] == '.' || !ValidUtf8(id)) __builtin_trap();
    const std::string picture = ScreenshotName(id, 0, 2);
    if (!PlainName(picture) || picture[0] == '.') __builtin_trap();
    FreeScenario(*g);
    return 0;
}
