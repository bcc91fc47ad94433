/*
 * Finds entries in archives through a ByteSource, so the same code serves a file on disk and bytes
 * descrambled in memory. LocateEntry reads what it needs for one entry, while ReadIndex checks and
 * lists the whole index. A relative index must be scanned for its terminator before an offset
 * means anything; the other two kinds take the index length from their first offset. Problems come
 * back as an IndexFault, and a location or listing is meant for use only when ok() holds.
 */
#include "archive/format/index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "archive/format/bytes.h"

namespace odn {

bool MemorySource::Read(uint64_t offset, void* dst, size_t n) const {
    // The offset is tested first so the subtraction cannot wrap. With 100 bytes, offset 90 and n
    // 20 are refused because 20 exceeds 10, while offset 100 with n 0 passes.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    // An empty span or vector may hand over a null pointer, which memcpy must not get even for
    // zero bytes.
    if (n) std::memcpy(dst, bytes_.data() + offset, n);
    return true;
}

FileSource::~FileSource() { Close(); }

// Closing first lets one object be reused for another archive. After a failed open it is closed,
// with size 0.
bool FileSource::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    // A folder opens for reading here, but has no bytes to give.
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    // The size is measured once here, and Read checks against it from then on. The stream is left
    // at its end, so Read has to seek before reading.
    if (fseeko(file_, 0, SEEK_END) != 0) { Close(); return false; }
    off_t end = ftello(file_);
    if (end < 0) { Close(); return false; }
    size_ = uint64_t(end);
    return true;
}

void FileSource::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
}

// Although const, this moves the shared stream position, so threads must not read through one
// object at the same time. A short read returns false but may have written part of dst.
bool FileSource::Read(uint64_t offset, void* dst, size_t n) const {
    if (!file_ || offset > size_ || n > size_ - offset) return false;
    if (n == 0) return true;
    if (fseeko(file_, off_t(offset), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, file_) == n;
}

const char* IndexFaultText(IndexFault f) {
    switch (f) {
        case IndexFault::None: return "no fault";
        case IndexFault::NoSuchEntry: return "no such entry";
        case IndexFault::TooShort: return "the file ends inside the index";
        case IndexFault::BadDigits: return "an index field is not eight lower-case hexadecimal digits";
        case IndexFault::NoTerminator: return "the index has no terminator entry";
        case IndexFault::Misaligned: return "the data does not begin after a whole number of index entries";
        case IndexFault::OutsideFile: return "an entry lies outside the file";
        case IndexFault::Backwards: return "an entry ends before it begins";
    }
    return "unknown fault";
}

namespace {

// Compares the characters, since eight f digits would also parse as an ordinary offset. Upper-case
// digits do not close an index.
bool IsTerminatorField(const uint8_t* f) {
    for (int i = 0; i < 8; ++i)
        if (f[i] != 'f') return false;
    return true;
}

// Reads the 8-byte field at `pos`; TooShort when it is not inside the file.
IndexFault ReadField(const ByteSource& src, uint64_t pos, uint32_t& value) {
    uint8_t f[8];
    if (!src.Read(pos, f, 8)) return IndexFault::TooShort;
    auto v = ParseHexField(f);
    if (!v) return IndexFault::BadDigits;
    value = *v;
    return IndexFault::None;
}

// Walks the offset fields of a relative index up to its terminator, in chunks so a file source
// is not sought once per entry. `visit(i, field)` is called for each entry before it.
template <class Visit>
IndexFault ScanRelative(const ByteSource& src, size_t& terminator, Visit&& visit) {
    constexpr size_t kChunkEntries = 256;
    uint8_t chunk[kChunkEntries * kIndexEntrySize];
    // Counts whole entries only: 40 bytes give 2, and the 8 left over are ignored.
    const uint64_t total = src.Size() / kIndexEntrySize;
    for (uint64_t first = 0; first < total; first += kChunkEntries) {
        // The last chunk may be shorter: 300 entries are read as 256 and then 44.
        size_t n = size_t(std::min<uint64_t>(kChunkEntries, total - first));
        if (!src.Read(first * kIndexEntrySize, chunk, n * kIndexEntrySize)) return IndexFault::TooShort;
        for (size_t k = 0; k < n; ++k) {
            // The offset field is the second half of the 16-byte entry; the first 8 bytes are not
            // looked at.
            const uint8_t* field = chunk + k * kIndexEntrySize + 8;
            // Must be tested before visit, which would otherwise take the terminator for one more
            // entry. Its position is also the number of entries before it.
            if (IsTerminatorField(field)) {
                terminator = size_t(first + k);
                return IndexFault::None;
            }
            IndexFault f = visit(size_t(first + k), field);
            if (f != IndexFault::None) {
                terminator = size_t(first + k);
                return f;
            }
        }
    }
    // terminator is not set on this path, so a caller that wants a position must work it out.
    return IndexFault::NoTerminator;
}

}  // namespace

// A terminator at position 3 means 3 entries and data from byte (3 + 1) * 16 = 64. The visitor
// accepts every field, so bad digits in one entry do not stop LocateRelativeEntry from finding
// another.
IndexFault RelativeDataStart(const ByteSource& src, uint64_t& dataStart, size_t* entryCount) {
    size_t t = 0;
    IndexFault f = ScanRelative(src, t, [](size_t, const uint8_t*) { return IndexFault::None; });
    if (f != IndexFault::None) return f;
    dataStart = (uint64_t(t) + 1) * kIndexEntrySize;
    if (entryCount) *entryCount = t;
    return IndexFault::None;
}

LocateResult LocateRelativeEntry(const ByteSource& src, int entry) {
    LocateResult r;
    if (entry < 0) return {IndexFault::NoSuchEntry, {}};
    uint64_t dataStart = 0;
    size_t count = 0;
    r.fault = RelativeDataStart(src, dataStart, &count);
    if (!r.ok()) return r;
    if (size_t(entry) >= count) return {IndexFault::NoSuchEntry, {}};
    uint32_t rel = 0;
    r.fault = ReadField(src, uint64_t(entry) * kIndexEntrySize + 8, rel);
    if (!r.ok()) return r;
    // The sum is made in 64 bits, so a large offset cannot wrap round to a valid one. A start
    // exactly at the end of the file is accepted and gives length 0.
    uint64_t at = dataStart + rel;
    if (at > src.Size()) return {IndexFault::OutsideFile, {}};
    r.where.offset = at;
    r.where.length = src.Size() - at;
    return r;
}

LocateResult LocateAbsoluteEntry(const ByteSource& src, int entry) {
    LocateResult r;
    if (entry < 0) return {IndexFault::NoSuchEntry, {}};
    uint32_t first = 0;
    r.fault = ReadField(src, 8, first);
    if (!r.ok()) return r;
    // The data begins at the first offset, so that is where the index ends.
    const uint64_t next = uint64_t(entry) + 1;
    // An entry needs its own field and the next one as its end. With first = 64 the table holds 4
    // fields: entry 2 needs 64 bytes and passes, while entry 3 needs 80 and is refused, being only
    // the end mark.
    if ((next + 1) * kIndexEntrySize > first) return {IndexFault::NoSuchEntry, {}};
    uint32_t a = 0, b = 0;
    if ((r.fault = ReadField(src, uint64_t(entry) * kIndexEntrySize + 8, a)) != IndexFault::None) return r;
    if ((r.fault = ReadField(src, next * kIndexEntrySize + 8, b)) != IndexFault::None) return r;
    if (a > src.Size() || b > src.Size()) return {IndexFault::OutsideFile, {}};
    // Equal offsets are allowed and mean an empty entry.
    if (b < a) return {IndexFault::Backwards, {}};
    r.where.offset = a;
    r.where.length = b - a;
    return r;
}

LocateResult LocateSoundEntry(const ByteSource& src, int entry) {
    LocateResult r;
    if (entry < 0) return {IndexFault::NoSuchEntry, {}};
    uint32_t first = 0;
    r.fault = ReadField(src, 8, first);
    if (!r.ok()) return r;
    // Each index entry stands for data here, so a first offset of 72 means 72 / 24 = 3 entries,
    // numbered 0 to 2.
    const uint64_t count = first / kSoundIndexEntrySize;
    if (uint64_t(entry) >= count) return {IndexFault::NoSuchEntry, {}};
    const uint64_t base = uint64_t(entry) * kSoundIndexEntrySize;
    uint32_t a = 0, size = 0;
    if ((r.fault = ReadField(src, base + 8, a)) != IndexFault::None) return r;
    // The declared size is passed on as read; it is not compared with the length worked out from
    // the offsets.
    if ((r.fault = ReadField(src, base + 16, size)) != IndexFault::None) return r;
    // The last entry has no successor in the index: its data runs to the end of the file.
    uint64_t end = src.Size();
    if (uint64_t(entry) + 1 < count) {
        uint32_t b = 0;
        if ((r.fault = ReadField(src, base + kSoundIndexEntrySize + 8, b)) != IndexFault::None) return r;
        end = b;
    }
    if (a > src.Size() || end > src.Size()) return {IndexFault::OutsideFile, {}};
    if (end < a) return {IndexFault::Backwards, {}};
    r.where.offset = a;
    r.where.length = end - a;
    r.where.sizeField = size;
    return r;
}

LocateResult LocateEntry(const ByteSource& src, IndexKind kind, int entry) {
    switch (kind) {
        case IndexKind::Relative: return LocateRelativeEntry(src, entry);
        case IndexKind::Absolute: return LocateAbsoluteEntry(src, entry);
        case IndexKind::Sound: return LocateSoundEntry(src, entry);
    }
    return {IndexFault::NoSuchEntry, {}};
}

namespace {

// Offsets are collected first, because the data start is known only once the terminator is found.
// They then become file positions, and the lengths follow from those.
IndexListing ReadRelativeIndex(const ByteSource& src) {
    IndexListing l;
    std::vector<uint32_t> rel;
    size_t t = 0;
    l.fault = ScanRelative(src, t, [&](size_t, const uint8_t* field) {
        auto v = ParseHexField(field);
        if (!v) return IndexFault::BadDigits;
        rel.push_back(*v);
        return IndexFault::None;
    });
    if (!l.ok()) {
        l.faultEntry = t;
        // ScanRelative gave no position for this fault, so it is placed just past the last whole
        // entry.
        if (l.fault == IndexFault::NoTerminator) l.faultEntry = size_t(src.Size() / kIndexEntrySize);
        return l;
    }
    const uint64_t dataStart = (uint64_t(t) + 1) * kIndexEntrySize;
    l.indexBytes = dataStart;
    std::vector<uint64_t> starts;
    for (size_t i = 0; i < rel.size(); ++i) {
        uint64_t at = dataStart + rel[i];
        if (at > src.Size()) {
            l.fault = IndexFault::OutsideFile;
            l.faultEntry = i;
            return l;
        }
        starts.push_back(at);
    }
    // Entries are normally in file order, and an empty one shares its start with the next; only
    // out-of-order entries fall back to the nearest later start.
    std::vector<uint64_t> sorted = starts;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint64_t at = starts[i];
        uint64_t end;
        if (i + 1 < starts.size() && starts[i + 1] >= at) {
            end = starts[i + 1];
        } else {
            // Strictly later starts are sought, so equal ones are skipped. With starts 300, 100,
            // 200 in a file of 400 bytes, the first entry finds nothing later and ends at 400, the
            // second ends at 200 and the third at 300.
            auto next = std::upper_bound(sorted.begin(), sorted.end(), at);
            end = next == sorted.end() ? src.Size() : *next;
        }
        l.entries.push_back({at, end - at, 0});
    }
    return l;
}

// Handles both kinds with file offsets: the first offset gives the index length and so the number
// of fields, and the index is then read in one go and checked field by field.
IndexListing ReadOffsetTable(const ByteSource& src, size_t entrySize, bool withSizes) {
    IndexListing l;
    // Only the sound kind accepts an empty file; an absolute archive of 0 bytes goes on to fail as
    // TooShort.
    if (withSizes && src.Size() == 0) return l;  // a voice archive without entries
    uint32_t first = 0;
    l.fault = ReadField(src, 8, first);
    if (!l.ok()) return l;
    // Zero is refused too, because a count of 0 would make offsets[count - 1] below reach outside
    // the vector. For 24-byte entries, a first offset of 100 leaves 4 over and is refused.
    if (first == 0 || first % entrySize != 0) {
        l.fault = IndexFault::Misaligned;
        return l;
    }
    // Checked before the buffer is allocated, so a damaged first field cannot demand more memory
    // than the file has bytes.
    if (first > src.Size()) {
        l.fault = IndexFault::TooShort;
        return l;
    }
    l.indexBytes = first;
    const size_t count = first / entrySize;
    std::vector<uint8_t> index(first);
    if (!src.Read(0, index.data(), index.size())) {
        l.fault = IndexFault::TooShort;
        return l;
    }
    std::vector<uint32_t> offsets(count), sizes(count);
    for (size_t i = 0; i < count; ++i) {
        auto o = ParseHexField(&index[i * entrySize + 8]);
        auto s = withSizes ? ParseHexField(&index[i * entrySize + 16]) : std::optional<uint32_t>(0);
        if (!o || !s) {
            l.fault = IndexFault::BadDigits;
            l.faultEntry = i;
            return l;
        }
        if (*o > src.Size()) {
            l.fault = IndexFault::OutsideFile;
            l.faultEntry = i;
            return l;
        }
        // Rising or equal offsets keep the length subtractions below from wrapping. The fault is
        // charged to the entry before, whose end this offset is.
        if (i > 0 && *o < offsets[i - 1]) {
            l.fault = IndexFault::Backwards;
            l.faultEntry = i - 1;
            return l;
        }
        offsets[i] = *o;
        sizes[i] = *s;
    }
    if (withSizes) {
        for (size_t i = 0; i < count; ++i) {
            uint64_t end = i + 1 < count ? offsets[i + 1] : src.Size();
            l.entries.push_back({offsets[i], end - offsets[i], sizes[i]});
        }
        l.dataEnd = src.Size();
    } else {
        // The last field only marks an end: 4 fields give 3 entries, and a single field gives
        // none.
        for (size_t i = 0; i + 1 < count; ++i) l.entries.push_back({offsets[i], uint64_t(offsets[i + 1]) - offsets[i], 0});
        l.dataEnd = offsets[count - 1];
    }
    return l;
}

}  // namespace

IndexListing ReadIndex(const ByteSource& src, IndexKind kind) {
    switch (kind) {
        case IndexKind::Relative: return ReadRelativeIndex(src);
        case IndexKind::Absolute: return ReadOffsetTable(src, kIndexEntrySize, false);
        case IndexKind::Sound: return ReadOffsetTable(src, kSoundIndexEntrySize, true);
    }
    return {};
}

}  // namespace odn
