// odntool's picture reader on any file: refused with a reason, or a whole 640x480 picture with
// its coverage. The first byte says whether coverage is wanted.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tools/pack_sources.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const fs::path file = [] {
        const fs::path shm = "/dev/shm";
        std::error_code ec;
        const fs::path dir = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
        return dir / ("adv_fuzz_png_" + std::to_string(::getpid()) + ".png");
    }();
    static const bool cleaned = [] {
        std::atexit([] { std::error_code ec; fs::remove(file, ec); });
        return true;
    }();
    (void)cleaned;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    tool::Bytes bgr, alpha;
    std::string error;
    if (!tool::ReadPictureFile(file, data[0] & 1, bgr, alpha, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (bgr.size() != size_t(640) * 480 * 3 || alpha.size() != bgr.size()) std::abort();
    return 0;
}
