// Any bytes as one Ogg Vorbis voice entry, with its page checksums set right.
#include <string>
#include <vector>

#include "fuzz/ogg_pages.h"
#include "patch/core/pcm_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> entry(data, data + size);
    FixOggChecksums(entry);
    std::string error;
    auto n = sndpatch::DecodedPcmSize(entry.data(), entry.size(), error);
    if (!n && error.empty()) __builtin_trap();
    return 0;
}
