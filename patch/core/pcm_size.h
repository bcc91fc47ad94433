#pragma once
// The decoded size of one Ogg Vorbis voice entry, as the runtime's voice buffer needs it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sndpatch {

// Decodes the whole entry and counts the bytes it yields as 16-bit samples, every channel's
// samples counted (the runtime interleaves them into its mono buffer). nullopt, with `error`
// set, when the entry is not a complete, undamaged Vorbis stream: the size would be wrong.
std::optional<uint32_t> DecodedPcmSize(const uint8_t* data, size_t length, std::string& error);

}  // namespace sndpatch
