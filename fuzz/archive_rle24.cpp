// The 24-bit run-length decoder on arbitrary streams into targets of exactly the asked size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/format/rle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the picture size, up to a full screen.
    const size_t pixels = ((size_t(data[0]) << 16 | size_t(data[1]) << 8 | data[2]) % (640 * 480)) + 1;
    std::vector<uint8_t> colour(pixels * 3);
    odn::RleResult r = odn::DecodeRle24({data + 3, size - 3}, colour.data(), pixels);
    if (r.pixels > pixels || r.consumed > size - 3 || r.complete != (r.pixels == pixels)) __builtin_trap();
    // Where DecodeRle24 takes a processor-specific form, the portable one must agree byte for byte.
    std::vector<uint8_t> portable(pixels * 3);
    const odn::RleResult q = odn::DecodeRle24Scalar({data + 3, size - 3}, portable.data(), pixels);
    if (q.pixels != r.pixels || q.consumed != r.consumed ||
        !std::equal(colour.begin(), colour.begin() + long(r.pixels * 3), portable.begin()))
        __builtin_trap();
    return 0;
}
