// Any bytes as one Ogg Vorbis voice entry.
#include <string>

#include "patch/core/pcm_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto n = sndpatch::DecodedPcmSize(data, size, error);
    if (!n && error.empty()) __builtin_trap();
    return 0;
}
