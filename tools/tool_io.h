#pragma once
// Files, WAV, Ogg and text conversions of odntool. Every failure comes back as a one-line reason.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tool {

using Bytes = std::vector<uint8_t>;

bool ReadFile(const std::filesystem::path& p, Bytes& out, std::string& error);
// Written next to the target first and renamed over it, so a failed pack leaves no half file.
bool WriteFileAtomic(const std::filesystem::path& p, const Bytes& data, std::string& error);
// The folder an extraction writes into: made when missing. Extracted files are what people edit,
// and files left from a longer archive would go into the next build, so a folder that holds
// files is refused unless `force`.
bool PrepareOutputFolder(const std::filesystem::path& dir, bool force, std::string& error);

// 44.1 kHz mono 16-bit PCM is the only sound format the game plays raw.
Bytes MakeWav(const uint8_t* pcm, size_t n);
bool ParseWav(const Bytes& file, Bytes& pcm, std::string& error);

struct VorbisFormat {
    int channels = 0;  // of the first stream
    long rate = 0;
    long streams = 0;  // chained one after the other; the game decodes the first alone
};
// Bytes the Ogg Vorbis file decodes to as 16-bit samples (all channels, all streams), or false.
bool DecodedPcmBytes(const Bytes& ogg, uint64_t& bytes, std::string& error, VorbisFormat* format = nullptr);

// UTF-8 <-> CP932. A failure names the line where the text stops converting.
bool Utf8ToCp932(const Bytes& in, Bytes& out, std::string& error);
bool Cp932ToUtf8(const Bytes& in, Bytes& out, std::string& error);

}  // namespace tool
