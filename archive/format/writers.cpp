/*
 * Lays out archives in memory: an index of fixed-size entries, then the entries' data back to back
 * in the same order. A 64-bit size check comes before anything is written, so the running 32-bit
 * offsets cannot wrap. The indexed layouts differ in where offsets count from and how the index
 * closes; raw frames need no index, as their equal size gives the position. The scrambled kind is
 * the relative one with a mask laid over all its bytes.
 */
#include "archive/format/writers.h"

#include <cstdio>
#include <cstring>

#include "archive/format/bytes.h"
#include "archive/format/index.h"
#include "archive/format/scramble.h"

namespace odn {

namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Offsets are 32-bit fields and 0xffffffff marks the terminator, so archives stay below that.
constexpr uint64_t kMaxArchive = 0xfffffffeull;

uint64_t TotalSize(const std::vector<Bytes>& entries) {
    uint64_t n = 0;
    for (const Bytes& e : entries) n += e.size();
    return n;
}

void PutEntry(Bytes& out, size_t at, size_t n, uint32_t offset) {
    WriteEntryName(&out[at], n);
    WriteHexField(&out[at + 8], offset);
}

}  // namespace

void WriteEntryName(uint8_t* field, size_t n) {
    char name[16];
    // 7 gives "data0007" and 10000 gives "00010000": eight characters either way, and the
    // terminating zero is not copied.
    if (n < 10000)
        std::snprintf(name, sizeof name, "data%.4zu", n);
    else
        std::snprintf(name, sizeof name, "%.8zu", n % 100000000);
    std::memcpy(field, name, 8);
}

bool BuildRelativeArchive(const std::vector<Bytes>& entries, Bytes& out, std::string* error) {
    const uint64_t indexBytes = (uint64_t(entries.size()) + 1) * kIndexEntrySize;
    if (indexBytes + TotalSize(entries) > kMaxArchive) return Fail(error, "archive would exceed 4 GiB");
    out.assign(size_t(indexBytes), 0);
    out.reserve(size_t(indexBytes + TotalSize(entries)));
    // Entries of 10, 0 and 5 bytes get offsets 0, 10 and 10, so an empty entry shares its
    // successor's offset.
    uint32_t rel = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        PutEntry(out, i * kIndexEntrySize, i, rel);
        rel += uint32_t(entries[i].size());
    }
    PutEntry(out, entries.size() * kIndexEntrySize, entries.size(), kTerminatorValue);
    for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
    return true;
}

bool BuildScrambledArchive(const std::vector<Bytes>& entries, Bytes& out, std::string* error) {
    if (!BuildRelativeArchive(entries, out, error)) return false;
    // The XOR is its own inverse, so descrambling plain bytes scrambles them; positions count from
    // the start of the index.
    DescrambleBytes(out.data(), out.size());
    return true;
}

bool BuildAbsoluteArchive(const std::vector<Bytes>& entries, Bytes& out, std::string* error) {
    const uint64_t indexBytes = (uint64_t(entries.size()) + 1) * kIndexEntrySize;
    if (indexBytes + TotalSize(entries) > kMaxArchive) return Fail(error, "archive would exceed 4 GiB");
    out.assign(size_t(indexBytes), 0);
    out.reserve(size_t(indexBytes + TotalSize(entries)));
    // Offsets count from the start of the file, so the first equals the index size, closing entry
    // included.
    uint32_t at = uint32_t(indexBytes);
    for (size_t i = 0; i < entries.size(); ++i) {
        PutEntry(out, i * kIndexEntrySize, i, at);
        at += uint32_t(entries[i].size());
    }
    // By now the offset has reached the file length, so the last entry's size is also the
    // difference of two neighbouring offsets.
    PutEntry(out, entries.size() * kIndexEntrySize, entries.size(), at);
    for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
    return true;
}

bool BuildSoundArchive(const std::vector<SoundEntry>& entries, Bytes& out, std::string* error) {
    // This index has no closing entry, hence no extra one in the count.
    const uint64_t indexBytes = uint64_t(entries.size()) * kSoundIndexEntrySize;
    uint64_t total = indexBytes;
    for (const SoundEntry& e : entries) total += e.data.size();
    if (total > kMaxArchive) return Fail(error, "archive would exceed 4 GiB");
    out.assign(size_t(indexBytes), 0);
    out.reserve(size_t(total));
    uint32_t at = uint32_t(indexBytes);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t base = i * kSoundIndexEntrySize;
        WriteEntryName(&out[base], i);
        WriteHexField(&out[base + 8], at);
        WriteHexField(&out[base + 16], entries[i].pcmSize);
        at += uint32_t(entries[i].data.size());
    }
    for (const SoundEntry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
    return true;
}

bool BuildRawFrameArchive(const std::vector<Bytes>& frames, Bytes& out, std::string* error) {
    // 2330 frames of 921600 bytes pass; 2331 go over the limit.
    if (uint64_t(frames.size()) * kRawFrameBytes > 0x7fffffffull)
        return Fail(error, "too many frames: frame offsets must stay below 2 GiB");
    out.clear();
    out.reserve(frames.size() * kRawFrameBytes);
    for (size_t i = 0; i < frames.size(); ++i) {
        // On a wrong size the output keeps the frames already copied, so use it only after a true
        // result.
        if (frames[i].size() != kRawFrameBytes)
            return Fail(error, "frame " + std::to_string(i) + " is not 640x480");
        out.insert(out.end(), frames[i].begin(), frames[i].end());
    }
    return true;
}

}  // namespace odn
