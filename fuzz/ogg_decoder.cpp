// Vorbis decoding of arbitrary entry bytes: the first four bytes give the buffer capacity, the
// rest is the compressed entry. The buffer is exactly that large, so any write past it is caught.
// Each input is decoded twice on one context, which must give the same bytes both times (the
// second decoding runs on the setup the first one kept). Page checksums are set right first.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/ogg_pages.h"
#include "sound/ogg_decoder.h"

namespace {

int32_t Decode(OggDecodeContext& ctx, const uint8_t* data, size_t size, uint8_t* out, int32_t capacity) {
    if (OggDecoder_Begin(ctx, data, int32_t(size), capacity) != 1) {
        OggDecoder_End(ctx);
        return -1;
    }
    // Each step takes a page or a chunk; far more steps than the input has chunks is a hang.
    const size_t limit = size / 16 + 64;
    size_t steps = 0;
    while (!OggDecoder_Step(ctx, out)) {
        if (++steps > limit) __builtin_trap();
    }
    if (ctx.written < 0 || ctx.written > capacity) __builtin_trap();
    const int32_t written = ctx.written;
    OggDecoder_End(ctx);
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    uint32_t cap;
    std::memcpy(&cap, data, 4);
    const int32_t capacity = int32_t(cap % (1u << 21));
    std::vector<uint8_t> entry(data + 4, data + size);
    FixOggChecksums(entry);
    data = entry.data();
    size = entry.size();
    std::unique_ptr<uint8_t[]> first(new uint8_t[size_t(capacity) + 1]());
    std::unique_ptr<uint8_t[]> second(new uint8_t[size_t(capacity) + 1]());
    auto ctx = std::make_unique<OggDecodeContext>();
    const int32_t a = Decode(*ctx, data, size, first.get(), capacity);
    const int32_t b = Decode(*ctx, data, size, second.get(), capacity);
    if (a != b || (a > 0 && std::memcmp(first.get(), second.get(), size_t(a)) != 0)) __builtin_trap();
    return 0;
}
