#pragma once
// Ogg Vorbis encoding of PCM, for the tools that make voices and for test and benchmark fixtures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace odn {

struct VorbisEncodeOptions {
    float quality = 0.3f;  // libvorbis VBR quality, -0.1 .. 1
    int serial = 1;        // the logical stream's serial number
    std::vector<std::pair<std::string, std::string>> comments;  // tag, value
};

// Interleaved float samples (-1..1) of `channels` channels at `rate` Hz, as one Ogg Vorbis
// stream ending with its end-of-stream page. Empty when the encoder refuses the format.
std::vector<uint8_t> EncodeVorbis(const float* interleaved, size_t frames, int channels, int rate,
                                  const VorbisEncodeOptions& options = {});

}  // namespace odn
