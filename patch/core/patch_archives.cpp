/*
 * Recognizes the two index layouts of the voice archives and rewrites the old one into the new,
 * which also holds each voice's decoded size. Both scanning and patching load all three archives
 * through LoadEdition, so one missing or unknown archive stops the whole edition. Patching then
 * works in stages: decode every entry to learn its size, build the new files in memory, write them
 * as temporaries, and rename them into place. No original is replaced until all the temporaries
 * are on disk, so a failure before the renames leaves the archives as they were.
 */
#include "patch/core/patch_archives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "archive/format/bytes.h"
#include "archive/format/index.h"
#include "patch/core/install.h"
#include "patch/core/pcm_size.h"

namespace fs = std::filesystem;

namespace sndpatch {

// `k` must be from 0 to VoiceArchiveCount - 1; it is not checked. The separators are Windows ones,
// which ResolveCaseInsensitive splits on.
const char* VoiceArchivePath(int k) {
    static const char* const kPaths[VoiceArchiveCount] = {"Snd\\data00.odn", "Snd\\data01.odn", "Snd\\data02.odn"};
    return kPaths[k];
}

static std::string Describe(const odn::IndexListing& l) {
    return std::string(odn::IndexFaultText(l.fault)) + " at index entry " + std::to_string(l.faultEntry);
}

// The old layout is tried first, then the patched one. On Unknown, `problem` is a phrase meant to
// follow the file's name in a message. Only Old fills `offsets`: one start per entry plus the end
// of the data, so entry i is the bytes from offsets[i] up to offsets[i + 1].
ArchiveCheck CheckVoiceArchive(const std::vector<uint8_t>& bytes) {
    ArchiveCheck c;
    if (bytes.size() < odn::kIndexEntrySize) {
        c.problem = "is too short for an index (" + std::to_string(bytes.size()) + " bytes)";
        return c;
    }
    // Offsets are 32-bit fields; nothing longer can be described by either index.
    if (bytes.size() > 0xffffffffull) {
        c.problem = "is too large for a voice archive";
        return c;
    }
    odn::MemorySource src(bytes);

    // Old layout: the entry after the last names the end of the data, which must be the end of
    // the file, and the data must start right after the index.
    odn::IndexListing old = odn::ReadIndex(src, odn::IndexKind::Absolute);
    if (old.ok() && !old.entries.empty() && old.dataEnd == bytes.size() &&
        old.entries.front().offset == old.indexBytes) {
        c.layout = ArchiveLayout::Old;
        c.offsets.reserve(old.entries.size() + 1);
        // The narrowing loses nothing for the end of the data, which equals a file size already
        // held to 32 bits.
        for (const auto& e : old.entries) c.offsets.push_back(static_cast<uint32_t>(e.offset));
        c.offsets.push_back(static_cast<uint32_t>(old.dataEnd));
        return c;
    }

    odn::IndexListing patched = odn::ReadIndex(src, odn::IndexKind::Sound);
    // This index has no closing entry, so the first voice must start exactly at the entry count
    // times the entry size: with 3 entries of 24 bytes, at offset 72.
    if (patched.ok() && !patched.entries.empty() &&
        patched.entries.front().offset == patched.entries.size() * odn::kSoundIndexEntrySize) {
        // The names are what tells a 24-byte index from an old one whose fields happen to line up.
        bool named = true;
        for (size_t i = 0; i < patched.entries.size() && i < MaxEntries && named; ++i) {
            char want[32];
            std::snprintf(want, sizeof want, "data%.4u", static_cast<unsigned>(i));
            named = std::memcmp(bytes.data() + i * odn::kSoundIndexEntrySize, want, 8) == 0;
        }
        if (named) {
            c.layout = ArchiveLayout::Patched;
            return c;
        }
    }

    // Neither layout fitted, so the reason is told in terms of the old index. The order matters:
    // each branch relies on the earlier ones having failed, and the last is left with the only
    // condition not yet ruled out, the start of the data.
    if (!old.ok()) {
        c.problem = "has neither index layout (as a 16-byte index: " + Describe(old) + ")";
    } else if (old.entries.empty()) {
        c.problem = "holds no voices";
    } else if (old.dataEnd != bytes.size()) {
        c.problem = "has a 16-byte index that ends at " + std::to_string(old.dataEnd) + " but the file is " +
                    std::to_string(bytes.size()) + " bytes";
    } else {
        c.problem = "has a 16-byte index whose data does not start right after it";
    }
    return c;
}

// The decoded size stands nowhere in the old archive, so each entry is decoded to find it. Lengths
// come from neighbouring offsets: 48, 148, 348 give entries of 100 and 200 bytes. The result has
// one row per entry, in index order, and one entry that cannot be decoded fails the whole table.
std::optional<PatchTable> DerivePatchTable(const std::vector<uint8_t>& bytes, const ArchiveCheck& check,
                                           std::string& error, unsigned threads) {
    if (check.layout != ArchiveLayout::Old || check.offsets.size() < 2) {
        error = "is not in the old layout";
        return std::nullopt;
    }
    size_t n = check.offsets.size() - 1;
    if (n > MaxEntries) {
        error = "has " + std::to_string(n) + " entries, more than the new index can name";
        return std::nullopt;
    }
    PatchTable table(n);
    std::vector<std::string> errors(n);
    // Bytes rather than vector<bool>, whose packed bits would make threads write to the same
    // memory. Every thread touches only the rows of the entries it has claimed, so the vectors
    // need no lock.
    std::vector<char> failed(n, 0);
    for (size_t i = 0; i < n; ++i) table[i].compressedLength = check.offsets[i + 1] - check.offsets[i];

    // hardware_concurrency may return 0 when it does not know, hence the lower bound of 1. The
    // default stops at 8; a count given by the caller is limited only by the number of entries.
    if (threads == 0) threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    threads = static_cast<unsigned>(std::min<size_t>(threads, n));
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        // `stop` is read before an entry is claimed, and a claimed entry is always finished. As
        // claims go upwards, every entry below a failed one has been claimed and will be decoded,
        // so the lowest failing entry is the same in every run, however the threads are scheduled.
        for (size_t i; !stop && (i = next++) < n;) {
            auto size = DecodedPcmSize(bytes.data() + check.offsets[i], table[i].compressedLength, errors[i]);
            if (!size) {
                failed[i] = 1;
                stop = true;
            } else {
                table[i].pcmSize = *size;
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share of the work itself.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();

    // Report the first failing entry, whichever thread found it.
    for (size_t i = 0; i < n; ++i) {
        if (failed[i]) {
            error = "entry " + std::to_string(i) + " " + errors[i];
            return std::nullopt;
        }
    }
    return table;
}

// Needs the check and the table made from these same `bytes`. The compressed voices are copied
// unchanged; only the index is new, so each voice moves by the difference between the two index
// lengths.
std::vector<uint8_t> BuildPatchedArchive(const std::vector<uint8_t>& bytes, const ArchiveCheck& check,
                                         const PatchTable& table) {
    size_t n = table.size();
    size_t indexLength = n * odn::kSoundIndexEntrySize;
    size_t dataStart = check.offsets.front();
    std::vector<uint8_t> out(indexLength + (bytes.size() - dataStart));
    uint32_t offset = static_cast<uint32_t>(indexLength);
    // With two entries of 0x100 bytes the index takes 48 bytes, so the first reads "data0000",
    // "00000030" and its size, and the second "data0001", "00000130" and its size. The lengths add
    // up to the whole data area, so after the loop `offset` equals the length of `out`.
    for (size_t i = 0; i < n; ++i) {
        char name[32], entry[64];
        std::snprintf(name, sizeof name, "data%.4u", static_cast<unsigned>(i));
        std::snprintf(entry, sizeof entry, "%s%.8x%.8x", name, offset, table[i].pcmSize);
        // Name, offset and size are 8 characters each, 24 in all. The zero that snprintf adds is
        // left out, as the fields follow each other without terminators.
        std::memcpy(out.data() + i * odn::kSoundIndexEntrySize, entry, odn::kSoundIndexEntrySize);
        offset += table[i].compressedLength;
    }
    std::memcpy(out.data() + indexLength, bytes.data() + dataStart, bytes.size() - dataStart);
    return out;
}

// `error` is a phrase without the path, which the caller puts in front. A file that shrinks after
// its size was taken makes the read fail instead of giving a partly filled buffer.
static bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (!in || ec) {
        error = "cannot be read";
        return false;
    }
    out.resize(size);
    if (size && !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) {
        error = "cannot be read";
        return false;
    }
    return true;
}

namespace {

// `path` is where the replacement goes, with links resolved where possible. PatchArchives empties
// `bytes` once the new archive is built, while `check` stays valid because it holds its own
// offsets.
struct LoadedArchive {
    fs::path path;
    std::vector<uint8_t> bytes;
    ArchiveCheck check;
};

}  // namespace

// Loads and checks all three; false with `reason` when any is missing or in neither layout.
static bool LoadEdition(const fs::path& installDir, LoadedArchive (&arch)[VoiceArchiveCount], std::string& reason) {
    for (int k = 0; k < VoiceArchiveCount; ++k) {
        auto path = ResolveCaseInsensitive(installDir, VoiceArchivePath(k));
        std::error_code ec;
        if (!path || !fs::is_regular_file(*path, ec)) {
            reason = std::string(VoiceArchivePath(k)) + " is missing in " + installDir.string();
            return false;
        }
        // The new file goes beside the real one, so a linked archive is replaced, not its link.
        arch[k].path = fs::canonical(*path, ec);
        // If the links cannot be resolved, the path as found is used, so replacing then acts on
        // that name.
        if (ec) arch[k].path = *path;
        std::string err;
        if (!ReadWholeFile(*path, arch[k].bytes, err)) {
            reason = path->string() + " " + err;
            return false;
        }
        arch[k].check = CheckVoiceArchive(arch[k].bytes);
        if (arch[k].check.layout == ArchiveLayout::Unknown) {
            reason = path->string() + " " + arch[k].check.problem;
            return false;
        }
    }
    return true;
}

// Reads all three archives in full but decodes no voice, so an Unpatched result does not promise
// that every entry can be decoded. A mixed edition, say two patched archives and one old, counts
// as Unpatched, which lets an interrupted patch be taken up again.
EditionScan ScanEdition(const fs::path& installDir) {
    EditionScan scan;
    LoadedArchive arch[VoiceArchiveCount];
    if (!LoadEdition(installDir, arch, scan.reason)) return scan;
    bool anyOld = std::any_of(std::begin(arch), std::end(arch),
                              [](const LoadedArchive& a) { return a.check.layout == ArchiveLayout::Old; });
    scan.status = anyOld ? EditionStatus::Unpatched : EditionStatus::Patched;
    return scan;
}

static std::string ErrnoText(int e) { return std::strerror(e); }

// Writes `data` to a new temporary file beside `target`, with the target's permissions, flushed
// to disk. Empty result on failure, with `error` set and nothing left behind.
static std::optional<fs::path> WriteTemporary(const fs::path& target, const std::vector<uint8_t>& data,
                                              std::string& error) {
    // Made in the target's own directory because rename can replace a file in one step only within
    // a filesystem. RemoveStaleTemporaries looks for this same name pattern, so the two must
    // change together.
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".sndpatch-XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a file in " + target.parent_path().string() + ": " + ErrnoText(errno);
        return std::nullopt;
    }
    fs::path tmp(name.data());
    auto fail = [&](const std::string& what) {
        // The message is made first, since close and unlink may change errno.
        error = what + " " + tmp.string() + ": " + ErrnoText(errno);
        close(fd);
        unlink(tmp.c_str());
        return std::nullopt;
    };
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        // Keep the owner too when we may (a prefix patched by root stays its user's); without
        // the right to, the file is simply ours.
        [[maybe_unused]] int owned = fchown(fd, st.st_uid, st.st_gid);
        // Set after the owner, because changing the owner can clear the set-user-ID and
        // set-group-ID bits. Without this the new archive would keep mkstemp's owner-only
        // permissions.
        fchmod(fd, st.st_mode & 07777);
    }
    size_t done = 0;
    // write may take only part of the data, so the loop goes on from `done`; a call interrupted by
    // a signal is simply repeated.
    while (done < data.size()) {
        ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        if (w == 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the message; looping on
            // instead might never end.
            errno = ENOSPC;
            return fail("cannot write");
        }
        done += static_cast<size_t>(w);
    }
    // The data must reach the disk before the rename, or a power loss could leave the archive's
    // name on an incomplete file.
    if (fsync(fd) != 0) return fail("cannot flush");
    // Handled apart from `fail`, which would close the descriptor a second time.
    if (close(fd) != 0) {
        error = "cannot close " + tmp.string() + ": " + ErrnoText(errno);
        unlink(tmp.c_str());
        return std::nullopt;
    }
    return tmp;
}

// Flushes the directory so that a rename survives a power loss. This is best effort: a failure is
// ignored, as the new archive is already in place by then.
static void SyncDirectory(const fs::path& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// A run killed before its renames leaves its temporaries (".data00.odn.sndpatch-Ab12Cd"), each
// as large as an archive; the next run takes them away.
static void RemoveStaleTemporaries(const fs::path& archive) {
    const std::string prefix = "." + archive.filename().string() + ".sndpatch-";
    std::error_code ec;
    for (fs::directory_iterator it(archive.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        // The 6 extra characters are those mkstemp puts in place of "XXXXXX". Comparing the length
        // as well as the prefix spares files whose names merely begin alike.
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            it->is_regular_file(ec))
            fs::remove(it->path(), ec);
    }
}

// `changed` tells whether at least one archive was replaced and can be true while `ok` is false,
// when a later rename failed. An edition that is already patched passes through every loop
// untouched and ends with `ok` true and `changed` false.
PatchResult PatchArchives(const fs::path& installDir, const PatchOptions& options) {
    PatchResult result;
    LoadedArchive arch[VoiceArchiveCount];
    if (!LoadEdition(installDir, arch, result.reason)) return result;
    for (const LoadedArchive& a : arch) RemoveStaleTemporaries(a.path);

    std::vector<uint8_t> rebuilt[VoiceArchiveCount];
    for (int k = 0; k < VoiceArchiveCount; ++k) {
        // Patched archives are skipped here and get no temporary, so the rename loop passes them
        // by as well.
        if (arch[k].check.layout != ArchiveLayout::Old) continue;
        std::string err;
        auto table = DerivePatchTable(arch[k].bytes, arch[k].check, err, options.threads);
        if (!table) {
            result.reason = arch[k].path.string() + ": " + err;
            return result;
        }
        rebuilt[k] = BuildPatchedArchive(arch[k].bytes, arch[k].check, *table);
        // clear() would keep the memory; swapping with an empty vector gives it back, so an
        // original and its rebuilt copy are both held for only one archive at a time.
        std::vector<uint8_t>().swap(arch[k].bytes);
    }

    fs::path temps[VoiceArchiveCount];
    // An empty path means no temporary, either because none was made or because it has already
    // been renamed.
    auto removeTemps = [&] {
        for (auto& t : temps)
            if (!t.empty()) unlink(t.c_str());
    };
    for (int k = 0; k < VoiceArchiveCount; ++k) {
        if (arch[k].check.layout != ArchiveLayout::Old) continue;
        std::string err;
        auto tmp = WriteTemporary(arch[k].path, rebuilt[k], err);
        if (!tmp) {
            removeTemps();
            result.reason = err;
            return result;
        }
        temps[k] = *tmp;
    }

    for (int k = 0; k < VoiceArchiveCount; ++k) {
        if (temps[k].empty()) continue;
        if (std::rename(temps[k].c_str(), arch[k].path.c_str()) != 0) {
            // Archives renamed so far are complete and a later run sees them as patched; the
            // rest keep their old bytes, so a second run finishes the job.
            result.reason = "cannot replace " + arch[k].path.string() + ": " + ErrnoText(errno);
            removeTemps();
            return result;
        }
        // The temporary's name no longer exists after the rename; clearing it keeps removeTemps
        // from trying it if a later archive fails.
        temps[k].clear();
        result.changed = true;
        SyncDirectory(arch[k].path.parent_path());
    }
    result.ok = true;
    return result;
}

}  // namespace sndpatch
