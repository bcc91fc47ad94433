// The JPEG movie file reader on arbitrary files: every entry's index, then the first frames of
// each decoded into a picture buffer of the real size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "movie/format/jpeg_movie_file.h"
#include "movie/jpeg_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto read = jpegmovie::MemoryReader(data, size);
    std::string why;
    const int entries = jpegmovie::EntryCount(read, size, why);
    std::vector<uint8_t> picture(640 * 480 * 3 + 8);
    for (int e = 0; e < entries && e < 4; ++e) {
        jpegmovie::EntryIndex index;
        if (!jpegmovie::ReadEntry(read, e, index, why)) continue;
        if (index.sizes.size() != size_t(index.lastFrame) + 1 || index.sizes.size() > 1024) __builtin_trap();
        for (int k = 0; k <= index.lastFrame && k < 3; ++k) {
            const uint64_t at = index.FrameOffset(k);
            if (at > size || index.sizes[size_t(k)] > size - at) break;
            DecodeJpegFrameFast(data + at, index.sizes[size_t(k)], picture.data());
            jpegmovie::CheckFrame(data + at, index.sizes[size_t(k)], true, why);
        }
    }
    return 0;
}
