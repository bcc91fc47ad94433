#pragma once
// Reading the indexes of .odn archives. Three kinds:
//  - Relative: 16-byte entries closed by a terminator ("ffffffff"); offsets count from the byte
//    after the terminator entry (backgrounds, scenario, menu scripts).
//  - Absolute: 16-byte entries with file offsets; one entry more than there are data entries,
//    the last marking the end of the data (sprites, music, effects, and old voice archives).
//  - Sound: 24-byte entries with a file offset and a declared PCM size; no end entry, the data
//    begins right after the index (voice archives).
// Nothing here trusts the index: every field is checked to be lower-case hexadecimal and every
// span to lie inside the file, so a damaged archive yields a fault, never a read outside.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace odn {

constexpr size_t kIndexEntrySize = 16;
constexpr size_t kSoundIndexEntrySize = 24;
constexpr uint32_t kTerminatorValue = 0xffffffffu;

// Random access to an archive's bytes, so big archives need not be read whole.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // False unless all `n` bytes at `offset` lie inside and were read.
    virtual bool Read(uint64_t offset, void* dst, size_t n) const = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, void* dst, size_t n) const override;

private:
    std::span<const uint8_t> bytes_;
};

// Reads through a stdio stream it owns; closed on destruction.
class FileSource : public ByteSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    void Close();
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* dst, size_t n) const override;

private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

enum class IndexKind { Relative, Absolute, Sound };

enum class IndexFault {
    None,
    NoSuchEntry,    // entry number negative or past the last entry
    TooShort,       // the file ends inside the index
    BadDigits,      // an offset or size field that is not eight lower-case hex digits
    NoTerminator,   // a relative index that runs to the end of the file without "ffffffff"
    Misaligned,     // the data does not begin right after a whole number of index entries
    OutsideFile,    // an entry that begins or ends past the end of the file
    Backwards,      // an absolute entry that ends before it begins
};
const char* IndexFaultText(IndexFault f);

struct EntryLocation {
    uint64_t offset = 0;     // file offset of the entry's first byte
    uint64_t length = 0;     // bytes of the entry; for relative archives up to the next entry
    uint32_t sizeField = 0;  // sound archives: the declared PCM size
};

struct LocateResult {
    IndexFault fault = IndexFault::None;
    EntryLocation where;
    bool ok() const { return fault == IndexFault::None; }
};

// Where entry `entry` lies. For relative archives the length runs to the end of the file (the
// decoders stop on their own); use ReadIndex for the distance to the next entry.
LocateResult LocateRelativeEntry(const ByteSource& src, int entry);
LocateResult LocateAbsoluteEntry(const ByteSource& src, int entry);
LocateResult LocateSoundEntry(const ByteSource& src, int entry);
LocateResult LocateEntry(const ByteSource& src, IndexKind kind, int entry);

// Start of the data area of a relative archive (just after the terminator entry).
IndexFault RelativeDataStart(const ByteSource& src, uint64_t& dataStart, size_t* entryCount = nullptr);

struct IndexListing {
    IndexFault fault = IndexFault::None;
    size_t faultEntry = 0;   // which index entry the fault was found at
    uint64_t indexBytes = 0; // bytes taken by the index (relative: including the terminator)
    uint64_t dataEnd = 0;    // absolute: the end offset the last index entry names
    std::vector<EntryLocation> entries;
    bool ok() const { return fault == IndexFault::None; }
};

// The whole index. Lengths of relative entries run to the next larger entry offset, or to the
// end of the file for the last one.
IndexListing ReadIndex(const ByteSource& src, IndexKind kind);

}  // namespace odn
