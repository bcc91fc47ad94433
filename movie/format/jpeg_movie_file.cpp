/*
 * Reads and writes a container of JPEG frames grouped into entries, and encodes and checks single
 * frames. Reading goes through a ReadAt callback: the table gives an entry's header offset, the
 * header gives the frame count, and the sizes after it are summed to locate a frame. Writing
 * computes all offsets first and then emits the bytes in that same layout. Both sides XOR the
 * numbers with the same masks, so a change to one must be made to the other. The JPEG functions
 * run libjpeg inside helpers that its errors leave by longjmp, and turn those errors into an empty
 * vector or a false result.
 */
#include "movie/format/jpeg_movie_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace jpegmovie {

// Adds up the sizes of the frames before k. With the first frame at 1000 and sizes 10, 20 and 30,
// k = 2 gives 1030; any k past the last frame gives the end of the data, 1060.
uint64_t EntryIndex::FrameOffset(int k) const {
    uint64_t at = firstFrameOffset;
    for (int i = 0; i < k && i < int(sizes.size()); ++i) at += sizes[size_t(i)];
    return at;
}

// Builds the value from the most significant digit down: "1a" is 1 * 16 + 10 = 26. `out` is
// written only on success, and 8 digits are the most that fit.
bool ReadHex(const uint8_t* p, int digits, uint32_t& out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const uint8_t c = p[i];
        uint32_t d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = v << 4 | d;
    }
    out = v;
    return true;
}

// Fills the field from its last digit backwards, so short values get leading zeros: 26 in 4 digits
// is "001a". Higher digits that do not fit are dropped.
void WriteHex(uint8_t* p, int digits, uint32_t value) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = uint8_t(kDigits[value & 15]);
        value >>= 4;
    }
}

bool ReadEntry(const ReadAt& read, int entry, EntryIndex& out, std::string& why) {
    out = EntryIndex{};
    if (entry < 0 || entry > 0x0fffffff) {
        why = "entry number out of range";
        return false;
    }
    uint8_t field[8];
    uint32_t offset = 0;
    if (!read(uint64_t(entry) * 8, field, 8) || !ReadHex(field, 8, offset)) {
        why = "entry " + std::to_string(entry) + " has no offset in the table";
        return false;
    }
    offset ^= kOffsetMask;
    uint32_t count = 0;
    if (!read(uint64_t(offset) + kCountOffset, field, 4) || !ReadHex(field, 4, count)) {
        why = "entry " + std::to_string(entry) + ": frame count unreadable";
        return false;
    }
    count ^= kCountMask;
    // The stored number is that of the last frame, so 1023 is the highest allowed and means 1024
    // frames. Testing it before the allocation below limits the size list to 6144 bytes.
    if (count >= uint32_t(kMaxFrames)) {
        why = "entry " + std::to_string(entry) + ": more than 1024 frames";
        return false;
    }
    const size_t n = size_t(count) + 1;
    std::vector<uint8_t> sizes(n * 6);
    if (!read(uint64_t(offset) + kSizesOffset, sizes.data(), sizes.size())) {
        why = "entry " + std::to_string(entry) + ": frame sizes cut short";
        return false;
    }
    out.sizes.resize(n);
    for (size_t k = 0; k < n; ++k) {
        uint32_t s = 0;
        if (!ReadHex(sizes.data() + k * 6, 6, s)) {
            why = "entry " + std::to_string(entry) + ": frame size " + std::to_string(k) + " unreadable";
            return false;
        }
        out.sizes[k] = s ^ kSizeMask;
    }
    out.headerOffset = offset;
    out.lastFrame = int(count);
    // The frames follow the size list directly: with 3 frames they start 196 + 18 = 214 bytes
    // after the header offset.
    out.firstFrameOffset = uint64_t(offset) + kSizesOffset + n * 6;
    return true;
}

int EntryCount(const ReadAt& read, uint64_t fileSize, std::string& why) {
    uint8_t field[8];
    uint32_t first = 0;
    if (!read(0, field, 8) || !ReadHex(field, 8, first)) {
        why = "no entry table";
        return 0;
    }
    first ^= kOffsetMask;
    // The first header sits right behind the table, so its offset is also the table's length. An
    // offset of 24 means 3 entries of 8 digits; one that is not a multiple of 8 cannot end a
    // table.
    if (first < 8 || first % 8 != 0 || first > fileSize) {
        why = "the first entry offset does not end a table";
        return 0;
    }
    return int(std::min<uint64_t>(first / 8, 0x0fffffff));
}

// The first pass checks the input and works out the offsets, the second writes. A refusal
// therefore leaves `out` empty, never half a file.
bool Write(const std::vector<std::vector<std::vector<uint8_t>>>& entries, std::vector<uint8_t>& out,
           std::string& why, const std::vector<std::string>& headers) {
    out.clear();
    if (entries.empty()) {
        why = "a movie file needs at least one entry";
        return false;
    }
    uint64_t at = uint64_t(entries.size()) * 8;
    std::vector<uint32_t> offsets;
    for (size_t e = 0; e < entries.size(); ++e) {
        const auto& frames = entries[e];
        if (frames.empty() || frames.size() > size_t(kMaxFrames)) {
            why = "entry " + std::to_string(e) + " must hold 1 to 1024 frames";
            return false;
        }
        // Only the start of an entry has to fit the 8-digit offset field, so the last entry's data
        // may run beyond that point.
        if (at > 0xffffffffu) {
            why = "the movie file grows past 4 GiB";
            return false;
        }
        offsets.push_back(uint32_t(at));
        // Must match what the second pass emits. With two entries the first starts at 16; if it
        // holds one frame of 100 bytes, the second starts at 16 + 196 + 6 + 100 = 318.
        at += kSizesOffset + frames.size() * 6;
        for (const auto& f : frames) {
            if (f.empty() || f.size() > 0xffffff) {
                why = "entry " + std::to_string(e) + ": a frame is empty or larger than 16 MiB";
                return false;
            }
            at += f.size();
        }
    }
    out.reserve(size_t(at));
    out.resize(entries.size() * 8);
    for (size_t e = 0; e < entries.size(); ++e) WriteHex(out.data() + e * 8, 8, offsets[e] ^ kOffsetMask);
    for (size_t e = 0; e < entries.size(); ++e) {
        const auto& frames = entries[e];
        const size_t h = out.size();
        out.resize(h + kSizesOffset + frames.size() * 6, 0);
        if (e < headers.size())
            std::memcpy(out.data() + h, headers[e].data(), std::min<size_t>(headers[e].size(), kHeaderSkip));
        WriteHex(out.data() + h + kCountOffset, 4, uint32_t(frames.size() - 1) ^ kCountMask);
        for (size_t k = 0; k < frames.size(); ++k)
            WriteHex(out.data() + h + kSizesOffset + k * 6, 6, uint32_t(frames[k].size()) ^ kSizeMask);
        for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    }
    return true;
}

// The reader keeps only the pointer, so the bytes must outlive it.
ReadAt MemoryReader(const uint8_t* data, size_t size) {
    return [data, size](uint64_t offset, uint8_t* dst, size_t n) {
        // Comparing with the space left avoids an overflow in offset + n: with size 100 and offset
        // 90, a read of 20 fails because only 10 remain.
        if (offset > size || n > size - offset) return false;
        std::memcpy(dst, data + offset, n);
        return true;
    };
}

}  // namespace jpegmovie

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace jpegmovie {
namespace {

// `mgr` must stay the first member, since EncodeAbort casts the library's pointer to it back to
// the whole struct.
struct EncodeError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void EncodeAbort(j_common_ptr c) { std::longjmp(reinterpret_cast<EncodeError*>(c->err)->jump, 1); }

// Free of C++ objects with destructors: the library leaves it by longjmp on failure.
bool EncodeInto(const uint8_t* rgb, int width, int height, int quality, unsigned char** mem, unsigned long* size) {
    jpeg_compress_struct c;
    EncodeError err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = EncodeAbort;
    jpeg_create_compress(&c);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_mem_dest(&c, mem, size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Rows are tightly packed at 3 bytes a pixel, so at width 640 row 2 starts at byte 3840.
        JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t(c.next_scanline) * size_t(width) * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const uint8_t* rgbTopDown, int width, int height, int quality) {
    if (!rgbTopDown || width <= 0 || height <= 0 || width > 65500 || height > 65500) return {};
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeInto(rgbTopDown, width, height, std::clamp(quality, 1, 100), &mem, &size);
    std::vector<uint8_t> out;
    if (ok && mem) out.assign(mem, mem + size);
    std::free(mem);
    return out;
}

}  // namespace jpegmovie

namespace jpegmovie {
namespace {

struct CheckError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// The message is formatted before the jump, while the decompressor it describes still exists.
// Returning instead of jumping is not allowed for an error_exit handler.
void CheckAbort(j_common_ptr c) {
    CheckError* e = reinterpret_cast<CheckError*>(c->err);
    c->err->format_message(c, e->text);
    std::longjmp(e->jump, 1);
}

// Corrupt data is only a warning to the library; a check counts it as a fault.
void CheckWarning(j_common_ptr c, int level) {
    CheckError* e = reinterpret_cast<CheckError*>(c->err);
    // Negative levels are warnings, others are trace messages and are ignored. Every warning is
    // counted but only the first one's text is kept.
    if (level < 0 && e->mgr.num_warnings++ == 0) c->err->format_message(c, e->text);
}

// 0 fine, 1 library error (text in err.text), 2 not a movie frame (reason in `what`).
int CheckInto(const uint8_t* data, size_t size, bool decode, CheckError& err, const char*& what, uint8_t* row) {
    jpeg_decompress_struct c;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = CheckAbort;
    err.mgr.emit_message = CheckWarning;
    jpeg_create_decompress(&c);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        return 1;
    }
    jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
    jpeg_read_header(&c, TRUE);
    int result = 0;
    if (c.progressive_mode || c.arith_code) what = "not a baseline JPEG", result = 2;
    else if (c.num_components != 3) what = "not three colour components", result = 2;
    else if (c.image_width != 640 || c.image_height != 480) what = "not 640x480", result = 2;
    if (result == 0 && decode) {
        c.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&c);
        while (c.output_scanline < c.output_height) {
            JSAMPROW r = row;
            jpeg_read_scanlines(&c, &r, 1);
        }
        jpeg_finish_decompress(&c);
        // Warnings do not jump, so decoding runs to the end and the count is looked at here.
        // Without `decode` they are not considered.
        if (err.mgr.num_warnings > 0) result = 1;
    }
    jpeg_destroy_decompress(&c);
    return result;
}

}  // namespace

bool CheckFrame(const uint8_t* data, size_t size, bool decode, std::string& why) {
    if (!data || size < 4) {
        why = "not a JPEG stream";
        return false;
    }
    CheckError err{};
    const char* what = "";
    // Allocated here and not in CheckInto, where a longjmp would skip the vector's destructor. One
    // row is enough, as the pixels are thrown away.
    std::vector<uint8_t> row(640 * 3 + 16);
    const int rc = CheckInto(data, size, decode, err, what, row.data());
    if (rc == 1) why = err.text;
    if (rc == 2) why = what;
    return rc == 0;
}

}  // namespace jpegmovie
