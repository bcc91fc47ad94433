// The voice archives: decoded sizes, the layout check and the rewrite with its safety rules.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "archive/format/index.h"
#include "archive/format/writers.h"
#include "patch/core/patch_archives.h"
#include "patch/core/pcm_size.h"
#include "tests/patch/patch_fixture.h"

namespace fs = std::filesystem;
using namespace sndpatch;
using patchtest::Bytes;
using patchtest::Tone;

namespace {

// The error text is dropped here. A refused entry comes back empty, which never equals a number,
// so the equality checks below also fail on a decoding error.
std::optional<uint32_t> PcmSize(const Bytes& b) {
    std::string err;
    return DecodedPcmSize(b.data(), b.size(), err);
}

// Works on its own copy, and the exclusive-or with a non-zero value is certain to change the byte.
// A position past the end throws instead of corrupting memory.
Bytes Corrupted(Bytes b, size_t at) {
    b.at(at) ^= 0x5a;
    return b;
}

// Keep must not exceed the size, or the copy would grow by zero bytes instead of shrinking.
Bytes Cut(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}

// Index fields are plain text of eight characters without a terminator, so the length has to be
// given.
std::string Field(const Bytes& b, size_t at, size_t n = 8) { return std::string(b.begin() + at, b.begin() + at + n); }

}  // namespace

TEST(DecodedPcmSize, CountsEverySampleOfEveryChannel) {
    // Samples are 16 bits wide, so 4502 of them decode to 9004 bytes.
    EXPECT_EQ(PcmSize(Tone(4502)), 9004u);
    EXPECT_EQ(PcmSize(Tone(1)), 2u);
    EXPECT_EQ(PcmSize(Tone(100000)), 200000u);
    // The runtime interleaves stereo into its mono buffer, so both channels count.
    EXPECT_EQ(PcmSize(Tone(3000, 2)), 12000u);
}

TEST(DecodedPcmSize, RefusesEntriesThatDoNotDecodeCompletely) {
    const Bytes& good = Tone(9000);
    // Same length as the good entry, so only the content can give it away.
    Bytes notOgg(good.size(), 'x');
    Bytes twoStreams = good;
    // The two iterators must belong to one buffer, so this relies on Tone handing back the same
    // object for the same arguments.
    twoStreams.insert(twoStreams.end(), Tone(2000, 1, 77).begin(), Tone(2000, 1, 77).end());
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not Ogg", notOgg},
        {"cut inside the headers", Cut(good, 40)},
        {"cut before the end of the stream", Cut(good, good.size() - 10)},
        {"damaged audio page", Corrupted(good, good.size() - 30)},
        {"damaged header page", Corrupted(good, 30)},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(DecodedPcmSize(c.bytes.data(), c.bytes.size(), err)) << c.name;
        // A refusal must also say why.
        EXPECT_FALSE(err.empty()) << c.name;
    }
    // Bytes after the end-of-stream page are not part of the voice.
    EXPECT_EQ(PcmSize(twoStreams), 18000u);
}

TEST(CheckVoiceArchive, TellsTheLayoutsApartByContent) {
    Bytes old = patchtest::OldArchive({Tone(4502), Tone(9000)});
    Bytes patched;
    ASSERT_TRUE(odn::BuildSoundArchive({{Tone(4502), 9004}, {Tone(9000), 18000}}, patched));
    Bytes oldOneEntry = patchtest::OldArchive({Tone(4502)});
    Bytes trailing = old;
    trailing.push_back(0);
    Bytes unnamed = patched;
    // Patched index records are 24 bytes, so byte 24 is where the second entry's name begins. The
    // first name stays intact, which means the check has to look beyond the first record.
    std::memcpy(unnamed.data() + 24, "entry001", 8);
    Bytes upper = old;
    // Bytes 8 to 15 of an old archive hold the first entry's offset as hexadecimal text. Setting
    // the A by hand guarantees an upper-case digit even where the offset is written with figures
    // alone.
    for (size_t i = 8; i < 16; ++i) upper[i] = char(std::toupper(upper[i]));
    upper[8] = 'A';

    struct Case {
        const char* name;
        Bytes bytes;
        ArchiveLayout layout;
    };
    const Case cases[] = {
        {"old", old, ArchiveLayout::Old},
        {"old with one entry", oldOneEntry, ArchiveLayout::Old},
        {"patched", patched, ArchiveLayout::Patched},
        {"old index shorter than the file", trailing, ArchiveLayout::Unknown},
        {"file shorter than its old index says", Cut(old, old.size() - 1), ArchiveLayout::Unknown},
        {"file ends inside the index", Cut(old, 20), ArchiveLayout::Unknown},
        {"24-byte index without entry names", unnamed, ArchiveLayout::Unknown},
        {"upper-case offset digits", upper, ArchiveLayout::Unknown},
        {"empty", {}, ArchiveLayout::Unknown},
        {"text", Bytes(5000, 'z'), ArchiveLayout::Unknown},
    };
    for (const Case& c : cases) {
        ArchiveCheck check = CheckVoiceArchive(c.bytes);
        EXPECT_EQ(check.layout, c.layout) << c.name;
        if (c.layout == ArchiveLayout::Unknown) {
            EXPECT_FALSE(check.problem.empty()) << c.name;
        }
    }
}

TEST(CheckVoiceArchive, TheShippedSizeDecidesNothing) {
    // A patched archive of exactly the size the shipped unpatched one had stays patched, and an
    // old one of any other size is still old.
    const size_t shipped = 25498718;
    // An index for one entry takes 24 bytes, so this much data brings the file to exactly the
    // shipped size. The filler is no Ogg stream and 1234 is no true size; the layout is recognised
    // all the same, so the check does not depend on the entries decoding.
    Bytes big(shipped - 24, 0x11);
    Bytes patched;
    ASSERT_TRUE(odn::BuildSoundArchive({{big, 1234}}, patched));
    ASSERT_EQ(patched.size(), shipped);
    EXPECT_EQ(CheckVoiceArchive(patched).layout, ArchiveLayout::Patched);
    EXPECT_EQ(CheckVoiceArchive(patchtest::OldArchive({Tone(4502)})).layout, ArchiveLayout::Old);
}

TEST(DerivePatchTable, LengthsFromOffsetsAndSizesFromDecoding) {
    Bytes old = patchtest::OldArchive({Tone(4502), Tone(9000), Tone(3000, 2)});
    ArchiveCheck check = CheckVoiceArchive(old);
    ASSERT_EQ(check.layout, ArchiveLayout::Old);
    // One thread and several must produce the same table in the same order, although entries may
    // finish decoding in a different one.
    for (unsigned threads : {1u, 3u}) {
        std::string err;
        auto table = DerivePatchTable(old, check, err, threads);
        ASSERT_TRUE(table) << err;
        ASSERT_EQ(table->size(), 3u);
        EXPECT_EQ((*table)[0].pcmSize, 9004u);
        EXPECT_EQ((*table)[1].pcmSize, 18000u);
        EXPECT_EQ((*table)[2].pcmSize, 12000u);
        EXPECT_EQ((*table)[0].compressedLength, Tone(4502).size());
        EXPECT_EQ((*table)[2].compressedLength, Tone(3000, 2).size());
        uint64_t sum = 0;
        for (auto& r : *table) sum += r.compressedLength;
        // Three entries have an old index of four 16-byte records, 64 bytes in all. The lengths
        // must add up to the rest, with no gap and no overlap.
        EXPECT_EQ(sum, old.size() - 4 * 16);  // the data length: everything after the index
    }
    // The first entry that does not decode is named, whichever thread meets it.
    Bytes bad = patchtest::OldArchive({Tone(4502), Corrupted(Tone(9000), 200), Tone(3000)});
    std::string err;
    EXPECT_FALSE(DerivePatchTable(bad, CheckVoiceArchive(bad), err, 3));
    // Entries count from 0, so this is the second voice. The space after the number keeps entry 10
    // or 12 from matching.
    EXPECT_NE(err.find("entry 1 "), std::string::npos) << err;
}

class PatchArchivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The archives stay in memory as they were before installation, so tests can compare the
        // patched files with them and put damaged ones back.
        archives = patchtest::EditionContent{}.Archives();
        dir = wine.Install(true, "Games\\Mirelune", archives);
    }
    // Reads from disk at each call, so it shows the state after the latest run and not a
    // remembered one.
    Bytes Archive(int k) const { return patchtest::ReadFile(wine.ArchivePath(dir, k)); }

    patchtest::WinePrefix wine;
    std::vector<Bytes> archives;
    fs::path dir;
};

TEST_F(PatchArchivesTest, RewritesTheIndexAndKeepsTheData) {
    PatchResult r = PatchArchives(dir);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(r.changed);

    const std::vector<std::vector<int>> frames = patchtest::EditionContent{}.framesOf;
    for (int k = 0; k < 3; ++k) {
        Bytes now = Archive(k);
        size_t n = frames[k].size();
        // The old index has one 16-byte record more than there are entries, while the new one has
        // exactly one 24-byte record per entry. Only the index changes size; the voice data moves
        // as one block.
        size_t oldIndex = (n + 1) * 16;
        ASSERT_EQ(now.size(), n * 24 + archives[k].size() - oldIndex) << k;
        EXPECT_TRUE(std::equal(now.begin() + long(n * 24), now.end(), archives[k].begin() + long(oldIndex))) << k;

        char first[32];
        // Name, offset and decoded size, eight characters each, with the numbers in lower-case
        // hexadecimal. A lone entry of 4502 samples would read data0000, 00000018 for the 24-byte
        // index, and 0000232c for 9004 bytes. The buffer has room for these 24 characters and the
        // terminator.
        std::snprintf(first, sizeof first, "data0000%.8zx%.8x", n * 24, unsigned(frames[k][0] * 2));
        EXPECT_EQ(Field(now, 0, 24), first) << k;

        // What the runtime's reader sees: every entry at its place, with its decoded size.
        odn::MemorySource src(now);
        odn::MemorySource oldSrc(archives[k]);
        for (size_t i = 0; i < n; ++i) {
            // Each layout has its own lookup. The offsets they return differ because the indexes
            // differ in size, so lengths and bytes are compared, not positions.
            auto e = odn::LocateSoundEntry(src, int(i));
            auto o = odn::LocateAbsoluteEntry(oldSrc, int(i));
            ASSERT_TRUE(e.ok() && o.ok()) << k << "/" << i;
            // Names carry four digits, so this short form holds for entries 0 to 9.
            EXPECT_EQ(Field(now, i * 24, 8), "data000" + std::to_string(i));
            EXPECT_EQ(e.where.sizeField, uint32_t(frames[k][i] * 2)) << k << "/" << i;
            EXPECT_EQ(e.where.length, o.where.length) << k << "/" << i;
            EXPECT_TRUE(std::equal(now.begin() + long(e.where.offset),
                                   now.begin() + long(e.where.offset + e.where.length),
                                   archives[k].begin() + long(o.where.offset)));
        }
        EXPECT_EQ(CheckVoiceArchive(now).layout, ArchiveLayout::Patched);
    }
    // Only the archives were replaced: no temporary files are left beside them.
    EXPECT_EQ(patchtest::Snapshot(dir).size(), 3u);
}

TEST_F(PatchArchivesTest, SecondRunFindsNothingToDo) {
    ASSERT_TRUE(PatchArchives(dir).ok);
    // Taken after the first run, so the comparison at the end shows that a run with nothing to do
    // leaves the folder as it found it.
    auto before = patchtest::Snapshot(dir);
    EXPECT_EQ(ScanEdition(dir).status, EditionStatus::Patched);
    PatchResult r = PatchArchives(dir);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(patchtest::Snapshot(dir), before);
}

TEST_F(PatchArchivesTest, FinishesAnEditionLeftBetweenTwoRenames) {
    // data00 already replaced, the other two still old: the rest is patched, data00 kept.
    Bytes patched0;
    ASSERT_TRUE(odn::BuildSoundArchive({{Tone(4502, 1, 1), 9004}}, patched0));
    patchtest::WriteFile(wine.ArchivePath(dir, 0), patched0);
    // A single old archive is enough for the whole edition to count as unpatched, whatever the
    // others are.
    EXPECT_EQ(ScanEdition(dir).status, EditionStatus::Unpatched);
    PatchResult r = PatchArchives(dir);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(Archive(0), patched0);
    EXPECT_EQ(CheckVoiceArchive(Archive(1)).layout, ArchiveLayout::Patched);
    EXPECT_EQ(CheckVoiceArchive(Archive(2)).layout, ArchiveLayout::Patched);
}

TEST_F(PatchArchivesTest, PermissionsAndLinksOfTheArchivesAreKept) {
    fs::permissions(wine.ArchivePath(dir, 1), fs::perms(0640));
    // An archive kept elsewhere and linked into the installation is patched where it lies.
    fs::path real = wine.Root() / "store" / "voices2.odn";
    fs::create_directories(real.parent_path());
    fs::rename(wine.ArchivePath(dir, 2), real);
    fs::create_symlink(real, wine.ArchivePath(dir, 2));
    ASSERT_TRUE(PatchArchives(dir).ok);
    // The archive gets new contents but must keep its mode; 0640 is set beforehand so that a
    // default mode would show.
    EXPECT_EQ(fs::status(wine.ArchivePath(dir, 1)).permissions() & fs::perms::all, fs::perms(0640));
    // The link must survive as a link. Putting the new file at the link's own path would leave the
    // stored archive old and cut the two apart.
    EXPECT_TRUE(fs::is_symlink(wine.ArchivePath(dir, 2)));
    EXPECT_EQ(CheckVoiceArchive(patchtest::ReadFile(real)).layout, ArchiveLayout::Patched);
    // The store holds the archive alone, so no temporary file stayed behind next to the link's
    // target either.
    EXPECT_EQ(patchtest::Snapshot(real.parent_path()).size(), 1u);
}

// Every fault leaves every byte of every archive as it was, and no file beside them.
TEST_F(PatchArchivesTest, FaultsInTheArchivesWriteNothing) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool seenAtStartUp = true;  // false: only decoding every entry finds it
    };
    const Case cases[] = {
        {"data01 missing", [&] { fs::remove(wine.ArchivePath(dir, 1)); }},
        {"data02 missing", [&] { fs::remove(wine.ArchivePath(dir, 2)); }},
        {"data02 shorter than its index says",
         [&] { patchtest::WriteFile(wine.ArchivePath(dir, 2), Cut(archives[2], archives[2].size() - 100)); }},
        {"data01 longer than its index covers",
         [&] {
             Bytes b = archives[1];
             b.push_back(0);
             patchtest::WriteFile(wine.ArchivePath(dir, 1), b);
         }},
        {"data00 in neither layout", [&] { patchtest::WriteFile(wine.ArchivePath(dir, 0), Bytes(4000, 'q')); }},
        {"an entry of data02 does not decode",
         [&] {
             patchtest::WriteFile(wine.ArchivePath(dir, 2), Corrupted(archives[2], archives[2].size() - 300));
         },
         false},
        {"archive is a directory",
         [&] {
             fs::remove(wine.ArchivePath(dir, 1));
             fs::create_directory(wine.ArchivePath(dir, 1));
         }},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 3; ++k) {
            std::error_code ec;
            // The last case turns an archive into a directory, which a plain write could not
            // replace, so whatever stands at the path is removed first. The error code absorbs a
            // path that is already gone.
            fs::remove_all(wine.ArchivePath(dir, k), ec);
            patchtest::WriteFile(wine.ArchivePath(dir, k), archives[k]);
        }
        c.damage();
        // Taken after the damage, so the comparison covers what patching did and not what the case
        // itself changed.
        auto before = patchtest::Snapshot(dir);
        PatchResult r = PatchArchives(dir);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.changed) << c.name;
        EXPECT_FALSE(r.reason.empty()) << c.name;
        EXPECT_EQ(patchtest::Snapshot(dir), before) << c.name;
        // The scan judges layouts without decoding the voices. An entry that does not decode
        // therefore still scans as unpatched, and only PatchArchives discovers it.
        EXPECT_EQ(ScanEdition(dir).status, c.seenAtStartUp ? EditionStatus::Problem : EditionStatus::Unpatched) << c.name;
    }
    // A folder that does not exist is reported as a failed result too, not as an exception.
    EXPECT_FALSE(PatchArchives(wine.Root() / "nowhere").ok);
}

namespace {

// Runs PatchArchives in a child process with `limit` applied; returns its exit status (0 when
// the patch reported success) and the reason it gave.
std::pair<int, std::string> PatchInChild(const fs::path& dir, const std::function<void()>& limit) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, "pipe"};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        limit();
        PatchOptions o;
        o.threads = 1;
        PatchResult r = PatchArchives(dir, o);
        // Codes 50 and 51 mean that the preparation or the pipe failed, apart from the patch's own
        // 0 and 1. _exit leaves without running the test program's exit handlers or flushing
        // buffers copied from the parent.
        if (write(fds[1], r.reason.data(), r.reason.size()) < 0) _exit(51);
        _exit(r.ok ? 0 : 1);
    }
    // The parent has to close its copy of the write end; otherwise the read loop would never see
    // the end of the data and would hang.
    close(fds[1]);
    std::string reason;
    char buf[256];
    // The pipe is drained before waiting for the child. The other way round, a reason longer than
    // the pipe holds would block both sides for good.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reason.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as 100 plus its number, for example 109 for SIGKILL, so it
    // cannot be mistaken for the patch returning 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0), reason};
}

}  // namespace

TEST_F(PatchArchivesTest, FullDiskWritesNothing) {
    auto before = patchtest::Snapshot(dir);
    // The file-size limit makes writes fail the way a full disk does: the first two new
    // archives fit, the third does not, so two finished temporary files must go again.
    auto newSize = [&](int k) { return archives[k].size() + 8 * patchtest::EditionContent{}.framesOf[k].size() - 16; };
    rlim_t cap = rlim_t(std::max(newSize(0), newSize(1)));
    ASSERT_LT(cap, newSize(2));
    auto [rc, reason] = PatchInChild(dir, [cap] {
        // By default, passing the limit kills the process with this signal. Ignored, it lets the
        // write return an error that the patch can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{cap, cap};
        setrlimit(RLIMIT_FSIZE, &lim);
    });
    // An exit code of 1 shows that the patch ended by itself with a reason.
    EXPECT_EQ(rc, 1);
    EXPECT_NE(reason.find("cannot write"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Data02.odn"), std::string::npos) << reason;
    EXPECT_EQ(patchtest::Snapshot(dir), before);
}

TEST_F(PatchArchivesTest, ReadOnlyDirectoryWritesNothing) {
    fs::path snd = wine.ArchivePath(dir, 0).parent_path();
    // The child gives up root's right to write anywhere; the tree must be readable for it.
    for (fs::path p = snd; p != wine.Root().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms(0755));
    // This must follow the loop, which has just made the same folder writable. Without the write
    // right no file can be created or renamed in it.
    fs::permissions(snd, fs::perms(0555));
    auto before = patchtest::Snapshot(dir);
    auto [rc, reason] = PatchInChild(dir, [] {
        // Root is not held back by permission bits, so the child drops it. The group has to go
        // first, because after setuid there is no right left to change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(50);
    });
    // Writing is allowed again before the checks, so the folder can be cleaned up whether they
    // pass or not.
    fs::permissions(snd, fs::perms(0755));
    EXPECT_EQ(rc, 1);
    EXPECT_NE(reason.find("cannot create"), std::string::npos) << reason;
    EXPECT_EQ(patchtest::Snapshot(dir), before);
}

TEST(PatchArchivesShipped, SixHundredEightEntriesStartAt14592) {
    // data00 of the shipped game holds 608 voices; its new index takes 608 x 24 bytes.
    patchtest::WinePrefix wine;
    std::vector<Bytes> data00(608, Tone(4502));
    fs::path dir = wine.Install(true, "Mirelune", {patchtest::OldArchive(data00), patchtest::OldArchive({Tone(2000)}),
                                                   patchtest::OldArchive({Tone(3000)})});
    ASSERT_TRUE(PatchArchives(dir).ok);
    Bytes b = patchtest::ReadFile(wine.ArchivePath(dir, 0));
    // The offset 00003900 is 14592 in hexadecimal, the first byte after the index, and 0000232c is
    // 9004, the decoded size of 4502 samples.
    EXPECT_EQ(Field(b, 0, 24), "data0000000039000000232c");
    // The last record starts at 607 x 24 = 14568 and ends exactly where the data begins.
    EXPECT_EQ(Field(b, 607 * 24, 8), "data0607");
    EXPECT_EQ(b.size(), 14592 + 608 * Tone(4502).size());
}
