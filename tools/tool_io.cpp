/*
 * Moves data between disk and memory and converts it there: files are read whole and replaced
 * through a temporary file, raw samples gain or lose a WAV header, an Ogg Vorbis stream is decoded
 * just to count its bytes, and text passes through iconv. What can fail returns false with the
 * reason in `error`. The file functions put the path in front of that reason; the converters see
 * bytes alone, so their reasons carry no path and leave it to the caller.
 */
#include "tools/tool_io.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "archive/format/bytes.h"

namespace fs = std::filesystem;

namespace tool {

bool ReadFile(const fs::path& p, Bytes& out, std::string& error) {
    std::error_code ec;
    // A folder can open as a stream on Linux and fail only at a later step, so it is told apart
    // first.
    if (fs::is_directory(p, ec)) {
        error = p.string() + ": is a folder, not a file";
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        error = p.string() + ": cannot open: " + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff n = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 when it fails. Tested before the cast below, since -1 as a size_t would ask
    // for an enormous buffer.
    if (n < 0) {
        error = p.string() + ": cannot read";
        return false;
    }
    out.resize(size_t(n));
    // An empty file is no error: the read is skipped and `out` ends up empty.
    if (n > 0 && !in.read(reinterpret_cast<char*>(out.data()), n)) {
        error = p.string() + ": cannot read";
        return false;
    }
    return true;
}

bool PrepareOutputFolder(const fs::path& dir, bool force, std::string& error) {
    std::error_code ec;
    if (!force && fs::is_directory(dir, ec) && !fs::is_empty(dir, ec)) {
        error = dir.string() + ": the folder is not empty; its files would be overwritten (give --force to allow it)";
        return false;
    }
    // `force` waives only the emptiness test above; a plain file in the way is refused with or
    // without it.
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        error = dir.string() + ": is a file, not a folder";
        return false;
    }
    fs::create_directories(dir, ec);
    // create_directories also returns false for a folder that already exists, so `ec` decides and
    // not the return value.
    if (ec) {
        error = dir.string() + ": cannot create: " + ec.message();
        return false;
    }
    return true;
}

bool WriteFileAtomic(const fs::path& p, const Bytes& data, std::string& error) {
    std::error_code ec;
    // The result is not tested here: if the folder is still missing, mkstemp fails below and
    // supplies the reason.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // A fresh name of our own beside the target (never a file someone else placed or linked
    // there), so the rename stays within one file system.
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::string tmpl = (dir / ("." + p.filename().string() + ".odntool-XXXXXX")).string();
    // mkstemp writes the chosen name over the six X's, so it needs a writable buffer with a
    // closing zero.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = p.string() + ": cannot write: " + std::strerror(errno);
        return false;
    }
    const fs::path tmp(name.data());
    auto fail = [&](const char* what) {
        // The message is built first, as close and unlink may change errno.
        error = p.string() + ": " + what + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };
    // The archive being replaced keeps its permissions; a new one gets the usual ones.
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        // The mask can be read only by setting it, so it is set to 0 and put back at once. mkstemp
        // creates its file as 0600; with a mask of 022 the fchmod below makes that 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    size_t done = 0;
    while (done < data.size()) {
        // One write may take only part of the data, so each round goes on from `done`.
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write that returns 0 sets no errno, and the message would otherwise show a stale
            // one.
            if (w == 0) errno = ENOSPC;
            return fail("cannot write");
        }
        done += size_t(w);
    }
    // Only a complete file on disk may take the archive's name.
    if (::fsync(fd) != 0) return fail("cannot write");
    // `fail` is not used from here on, because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        error = p.string() + ": cannot write: " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), p.c_str()) != 0) {
        error = p.string() + ": cannot replace: " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself last through a power cut. The new file is already
    // in place by now, so a failure here is not reported.
    if (const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return true;
}

// Puts a 44-byte header before the samples and a zero byte after an odd length, as RIFF chunks
// start on even offsets. The RIFF size counts what follows its first 8 bytes, padding included,
// while the data size leaves the padding out: 3 bytes of samples give a 48-byte file with sizes 40
// and 3.
Bytes MakeWav(const uint8_t* pcm, size_t n) {
    const size_t pad = n & 1;
    Bytes w(44 + n + pad, 0);
    std::memcpy(&w[0], "RIFF", 4);
    odn::WriteLe32(&w[4], uint32_t(36 + n + pad));
    std::memcpy(&w[8], "WAVEfmt ", 8);
    odn::WriteLe32(&w[16], 16);
    odn::WriteLe16(&w[20], 1);
    odn::WriteLe16(&w[22], 1);
    odn::WriteLe32(&w[24], 44100);
    odn::WriteLe32(&w[28], 88200);
    odn::WriteLe16(&w[32], 2);
    odn::WriteLe16(&w[34], 16);
    std::memcpy(&w[36], "data", 4);
    odn::WriteLe32(&w[40], uint32_t(n));
    if (n) std::memcpy(&w[44], pcm, n);
    return w;
}

// Walks the chunks from offset 12 until the first "data" chunk, which must come after a "fmt "
// chunk with the one accepted format. `pcm` is written only on success.
bool ParseWav(const Bytes& file, Bytes& pcm, std::string& error) {
    if (file.size() < 12 || std::memcmp(&file[0], "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    bool haveFmt = false;
    uint16_t tag = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t at = 12;
    // `at` may pass the end by the pad byte of a last odd-sized chunk.
    while (at <= file.size() && file.size() - at >= 8) {
        const uint32_t len = odn::ReadLe32(&file[at + 4]);
        const size_t body = at + 8;
        const size_t avail = file.size() - body;
        if (std::memcmp(&file[at], "fmt ", 4) == 0) {
            if (len < 16 || avail < 16) break;
            tag = odn::ReadLe16(&file[body]);
            channels = odn::ReadLe16(&file[body + 2]);
            rate = odn::ReadLe32(&file[body + 4]);
            bits = odn::ReadLe16(&file[body + 14]);
            haveFmt = true;
        } else if (std::memcmp(&file[at], "data", 4) == 0) {
            if (!haveFmt) {
                error = "WAV data comes before its format";
                return false;
            }
            if (tag != 1 || channels != 1 || rate != 44100 || bits != 16) {
                error = "music and effects must be 44.1 kHz mono 16-bit PCM (this is format " + std::to_string(tag) +
                        ", " + std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel(s), " +
                        std::to_string(bits) + "-bit)";
                return false;
            }
            if (len > avail) {
                error = "WAV data is cut short";
                return false;
            }
            // The archive keeps no length of its own for a sound: an odd byte would be read as
            // half a sample, and the entry could not be extracted again.
            if (len & 1) {
                error = "WAV data is " + std::to_string(len) + " bytes, an odd length for 16-bit samples";
                return false;
            }
            pcm.assign(file.begin() + long(body), file.begin() + long(body + len));
            return true;
        }
        // Other chunks, and the format chunk once read, are stepped over with their pad byte: a
        // body at 44 of length 5 puts the next chunk at 50. Testing `len` first keeps `at` within
        // one byte of the end.
        if (len > avail) break;
        at = body + len + (len & 1);
    }
    error = haveFmt ? "WAV file has no data" : "WAV file has no format";
    return false;
}

namespace {

// Read position over a buffer that is borrowed, so the buffer must outlive it. `at` never passes
// the buffer's size, which keeps the subtraction in MemRead from wrapping.
struct MemOgg {
    const Bytes* data;
    size_t at;
};

size_t MemRead(void* dst, size_t size, size_t n, void* src) {
    auto* m = static_cast<MemOgg*>(src);
    size_t want = size * n;
    size_t left = m->data->size() - m->at;
    size_t k = want < left ? want : left;
    if (k) std::memcpy(dst, m->data->data() + m->at, k);
    m->at += k;
    return size ? k / size : 0;
}

int MemSeek(void* src, ogg_int64_t off, int whence) {
    auto* m = static_cast<MemOgg*>(src);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(m->at) : ogg_int64_t(m->data->size());
    ogg_int64_t to = base + off;
    // The end itself is a valid target, since vorbisfile seeks there to learn the length. A
    // refused seek leaves the position alone.
    if (to < 0 || to > ogg_int64_t(m->data->size())) return -1;
    m->at = size_t(to);
    return 0;
}

long MemTell(void* src) { return long(static_cast<MemOgg*>(src)->at); }

}  // namespace

bool DecodedPcmBytes(const Bytes& ogg, uint64_t& bytes, std::string& error, VorbisFormat* format) {
    MemOgg m{&ogg, 0};
    OggVorbis_File vf;
    // No close callback, as the bytes belong to the caller.
    ov_callbacks cb{MemRead, MemSeek, nullptr, MemTell};
    if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) {
        error = "not an Ogg Vorbis stream";
        return false;
    }
    if (format) {
        const vorbis_info* vi = ov_info(&vf, 0);
        format->channels = vi ? vi->channels : 0;
        format->rate = vi ? vi->rate : 0;
        format->streams = ov_streams(&vf);
    }
    char buf[8192];
    int section = 0;
    uint64_t total = 0;
    for (;;) {
        long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (n == 0) break;
        // A hole is a gap in the stream that decoding can continue after; other negative results
        // end the count.
        if (n == OV_HOLE) continue;
        if (n < 0) {
            ov_clear(&vf);
            error = "the Ogg Vorbis stream is damaged";
            return false;
        }
        // ov_read counts bytes over the channels together, so one second of 44.1 kHz stereo adds
        // 176400.
        total += uint64_t(n);
    }
    ov_clear(&vf);
    bytes = total;
    return true;
}

namespace {

std::string HexBytes(const Bytes& in, size_t at, size_t n) {
    std::string s;
    for (size_t i = at; i < in.size() && i < at + n; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "%s0x%02x", s.empty() ? "" : " ", in[i]);
        s += b;
    }
    return s;
}

// Length and code point of the UTF-8 sequence at `at`; 0 when it is not one.
size_t Utf8Sequence(const Bytes& in, size_t at, uint32_t& cp) {
    const uint8_t b = in[at];
    const size_t n = b < 0x80 ? 1 : (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 0;
    if (n == 0 || at + n > in.size()) return 0;
    // The shift leaves the lead byte's payload bits: e3 81 82 has n = 3 and mask 0x0f, so 3 grows
    // to 0xc1 and then to 0x3042.
    cp = n == 1 ? b : b & (0x7f >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((in[at + i] & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (in[at + i] & 0x3f);
    }
    return n;
}

// Says which character stopped the conversion, so a translator can find it.
std::string DescribeStop(const char* from, const char* to, const Bytes& in, size_t at) {
    // For UTF-8 input a well-formed sequence means the target lacks the character, and a malformed
    // one means the input is at fault.
    if (std::strcmp(from, "UTF-8") == 0) {
        uint32_t cp = 0;
        const size_t n = Utf8Sequence(in, at, cp);
        if (n == 0) return "bytes " + HexBytes(in, at, 2) + " are not UTF-8 text";
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        return "\"" + std::string(in.begin() + long(at), in.begin() + long(at + n)) + "\" (" + code + ") has no " + to +
               " form";
    }
    return "bytes " + HexBytes(in, at, 2) + " are not " + from + " text";
}

bool Convert(const char* to, const char* from, const Bytes& in, Bytes& out, std::string& error) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        error = std::string("no conversion from ") + from + " to " + to;
        return false;
    }
    // A first guess that may be too small: 20 half-width katakana are 20 bytes in CP932 and 60 in
    // UTF-8, but the buffer gets 56. iconv then stops with E2BIG, the buffer doubles, and the loop
    // goes on behind the characters already written.
    out.assign(in.size() * 2 + 16, 0);
    char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    size_t srcLeft = in.size();
    size_t done = 0;
    bool ok = true;
    while (srcLeft > 0) {
        // Taken anew each round, because the resize below can move the buffer.
        char* dst = reinterpret_cast<char*>(out.data()) + done;
        size_t dstLeft = out.size() - done;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        done = out.size() - dstLeft;
        if (r != size_t(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // iconv leaves `src` at the sequence it could not convert, so the bytes consumed give its
        // offset.
        const size_t at = in.size() - srcLeft;
        size_t line = 1;
        for (size_t i = 0; i < at; ++i) line += in[i] == '\n';
        error = "line " + std::to_string(line) + ": " + DescribeStop(from, to, in, at);
        ok = false;
        break;
    }
    iconv_close(cd);
    if (ok) out.resize(done);
    return ok;
}

}  // namespace

bool Utf8ToCp932(const Bytes& in, Bytes& out, std::string& error) {
    // A byte-order mark is an editor's habit, not text.
    if (in.size() >= 3 && in[0] == 0xef && in[1] == 0xbb && in[2] == 0xbf)
        return Convert("CP932", "UTF-8", Bytes(in.begin() + 3, in.end()), out, error);
    return Convert("CP932", "UTF-8", in, out, error);
}

bool Cp932ToUtf8(const Bytes& in, Bytes& out, std::string& error) { return Convert("UTF-8", "CP932", in, out, error); }

}  // namespace tool
