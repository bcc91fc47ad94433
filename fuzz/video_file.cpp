// Opening a fuzzed video file and decoding a bounded number of its frames and sound.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "movie/video_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Open takes a path, so the bytes go into an in-memory file reached through /proc/self/fd. The
    // descriptor must stay open until the stream has opened that path.
    const int fd = memfd_create("video", 0);
    if (fd < 0) return 0;
    if (write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return 0;
    }
    VideoStream s;
    std::string why;
    if (s.Open("/proc/self/fd/" + std::to_string(fd), why)) {
        std::vector<uint8_t> bgr(64 * 48 * 3);
        std::vector<int16_t> sound;
        int64_t ms = 0;
        for (int k = 0; k < 12 && s.Next(ms); ++k) {
            s.Convert(bgr.data(), 64, 48, 64 * 3);
            s.TakeAudio(sound);
            // Rewinding after the sixth picture leaves up to six more reads that start from the
            // rewound state.
            if (k == 5) s.Rewind();
        }
    }
    s.Close();
    close(fd);
    return 0;
}
