// What the dialog and the terminal show and do, on small installations in a Wine prefix.
#include <gtest/gtest.h>

#include <sstream>

#include "patch/core/cli.h"
#include "patch/core/session.h"
#include "patch/core/texts.h"
#include "tests/patch/patch_fixture.h"

namespace fs = std::filesystem;
using namespace sndpatch;
using patchtest::Bytes;

namespace {

// The state an edition is in before detection. ShortRecord and MissingDir spoil the way to the
// installation, while DamagedArchive and NotAnArchive spoil one archive in an installation that
// can be found.
enum class Kind { None, Old, Patched, ShortRecord, MissingDir, DamagedArchive, NotAnArchive };

// The texts are string views, which cannot be joined with +, so the expected values are built from
// strings.
std::string S(std::string_view v) { return std::string(v); }

// One prefix that can hold both editions side by side, each with its own installer file and
// directory.
class Installation {
public:
    // Sets up an edition of the given kind.
    void Add(bool package, Kind kind) {
        const std::string rel = package ? "Program Files\\Mirelune" : "Games\\Mirelune DL版";
        // A reference, so the assignments below fill the member of the chosen edition. None and
        // MissingDir leave it empty.
        fs::path& dir = package ? packageDir : downloadDir;
        switch (kind) {
            case Kind::None: return;
            case Kind::Old: dir = wine.Install(package, rel, Content()); return;
            case Kind::Patched:
                dir = wine.Install(package, rel, Content());
                // A failed ASSERT leaves only Add; the calling test records the failure and
                // carries on.
                ASSERT_TRUE(PatchArchives(dir).ok);
                return;
            case Kind::ShortRecord:
                dir = wine.Install(package, rel, Content());
                // Replaces the good record that Install wrote with its first 200 bytes. The
                // archives stay intact, so the record is the only thing wrong.
                wine.WriteInstaller(package, patchtest::InstallerRecord("C:\\" + rel, 200));
                return;
            case Kind::MissingDir:
                // The record itself is valid; the directory it names is never created.
                wine.WriteInstaller(package, patchtest::InstallerRecord("C:\\Nowhere\\Mirelune"));
                return;
            case Kind::NotAnArchive: {
                // Exactly the shipped unpatched size, but no index of either layout.
                auto archives = Content();
                archives[0].assign(25498718, 0);
                // Puts the low byte of the block number at the start of each 4096-byte block: 0 at
                // offset 0, 1 at 4096, and 0 again after 256 blocks. The rest stays zero.
                for (size_t i = 0; i < archives[0].size(); i += 4096) archives[0][i] = uint8_t(i >> 12);
                dir = wine.Install(package, rel, archives);
                return;
            }
            case Kind::DamagedArchive: {
                auto archives = Content();
                // An old-layout index closes with the file length, so losing a single byte makes
                // the two disagree. This can be noticed without decoding a voice.
                archives[1].resize(archives[1].size() - 1);
                dir = wine.Install(package, rel, archives);
                return;
            }
        }
    }
    // Cheap to call repeatedly, since the tones come from the cache and only the packing is done
    // again.
    static std::vector<Bytes> Content() { return patchtest::EditionContent{}.Archives(); }
    // The empty third member means there is no second directory to search, so only system32
    // counts.
    WineLocation Location() const { return {wine.Root(), wine.SystemDir(), {}}; }
    std::map<std::string, Bytes> Files() const { return patchtest::Snapshot(wine.Root()); }
    std::map<std::string, Bytes> Files(const fs::path& dir) const {
        // Walking an empty path would throw, so an edition that was not installed counts as having
        // no files.
        return dir.empty() ? std::map<std::string, Bytes>{} : patchtest::Snapshot(dir);
    }

    patchtest::WinePrefix wine;
    fs::path packageDir, downloadDir;
};

}  // namespace

TEST(Session, StartUpTextButtonsAndLog) {
    // The reason that follows this sentence is not pinned down, which is why the rows using it are
    // partial.
    const std::string problem = "は修整できません。";
    struct Case {
        const char* name;
        Kind package, download;
        std::string text;  // the start-up text, or a piece of it when `partial`
        bool partial;
        bool canStart;
        std::string log;  // empty when start is disabled
    };
    // Besides the single states, the rows fix the order of the texts. The intro or a done text
    // comes before a refusal, even when the refused edition is the package. In the log the package
    // comes before the download edition, and an edition that is already patched or damaged is not
    // mentioned.
    const Case cases[] = {
        {"nothing installed", Kind::None, Kind::None, S(NotInstalledText) + "no Mirelune.ini or Mirelune(DL版).ini in ", true,
         false, ""},
        {"only download, unpatched", Kind::None, Kind::Old, S(IntroText), false, true,
         S(LogHeader) + S(DownloadStartText) + S(DownloadEndText) + S(AllDoneText)},
        {"only package, unpatched", Kind::Old, Kind::None, S(IntroText), false, true,
         S(LogHeader) + S(PackageStartText) + S(PackageEndText) + S(AllDoneText)},
        {"both unpatched", Kind::Old, Kind::Old, S(IntroText), false, true,
         S(LogHeader) + S(PackageStartText) + S(PackageEndText) + S(DownloadStartText) + S(DownloadEndText) +
             S(AllDoneText)},
        {"package patched, download unpatched", Kind::Patched, Kind::Old, S(IntroText), false, true,
         S(LogHeader) + S(DownloadStartText) + S(DownloadEndText) + S(AllDoneText)},
        {"both patched", Kind::Patched, Kind::Patched, S(PackageDoneText) + S(DownloadDoneText), false, false, ""},
        {"only package, patched", Kind::Patched, Kind::None, S(PackageDoneText), false, false, ""},
        {"only download, patched", Kind::None, Kind::Patched, S(DownloadDoneText), false, false, ""},
        {"short installer file", Kind::ShortRecord, Kind::None, "パッケージ版" + problem, true, false, ""},
        {"installation directory missing", Kind::None, Kind::MissingDir, "ダウンロード版" + problem, true, false, ""},
        {"right size, not an archive", Kind::NotAnArchive, Kind::None, "パッケージ版" + problem, true, false, ""},
        {"damaged archive beside a patched edition", Kind::DamagedArchive, Kind::Patched,
         S(DownloadDoneText) + "パッケージ版" + problem, true, false, ""},
        {"damaged archive beside an unpatched edition", Kind::Old, Kind::DamagedArchive,
         S(IntroText) + "ダウンロード版" + problem, true, true,
         S(LogHeader) + S(PackageStartText) + S(PackageEndText) + S(AllDoneText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        inst.Add(true, c.package);
        inst.Add(false, c.download);
        Detection d = DetectEditions(inst.Location());
        std::string text = StartupText(d);
        if (c.partial) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        } else {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(CanStart(d), c.canStart);
        // Nothing can be run for these rows, so their empty log is not compared.
        if (!c.canStart) continue;

        // Only editions still to be patched are touched.
        auto packageBefore = inst.Files(inst.packageDir);
        auto downloadBefore = inst.Files(inst.downloadDir);
        std::vector<std::string> shown;
        StartOutcome o =
            RunStart(d, [&](const std::string& log, const std::string&, bool) { shown.push_back(log); });
        EXPECT_EQ(o.log, c.log);
        // Holds for the damaged download edition beside an unpatched package too: detection has
        // already left it out, so it is no failure of the run.
        EXPECT_TRUE(o.allOk);
        ASSERT_FALSE(shown.empty());
        // The callback's first argument is the whole log so far, so its last call must show the
        // same text as the outcome.
        EXPECT_EQ(shown.back(), c.log);
        // EditionState is a set of bits from the detection before the run, so it still tells which
        // editions were due.
        bool packagePatched = d.EditionState & PackageToPatch, downloadPatched = d.EditionState & DownloadToPatch;
        // Works in both directions: an edition that was due must have changed, and one that was
        // not must be the same byte for byte.
        EXPECT_EQ(inst.Files(inst.packageDir) == packageBefore, !packagePatched);
        EXPECT_EQ(inst.Files(inst.downloadDir) == downloadBefore, !downloadPatched);

        // A second run offers nothing.
        Detection again = DetectEditions(inst.Location());
        EXPECT_FALSE(CanStart(again));
        // Only the two to-patch bits must be clear; bits for patched or damaged editions may
        // remain.
        EXPECT_EQ(again.EditionState & (PackageToPatch | DownloadToPatch), 0);
    }
}

TEST(Session, InstallerFilesOfA32BitInstallerInA64BitPrefix) {
    // Wine puts them in syswow64 for a 32-bit installer; without a given directory both count.
    patchtest::WinePrefix wine;
    fs::path dir = wine.Install(false, "Mirelune", Installation::Content());
    fs::path wow = wine.DriveC() / "windows" / "syswow64";
    fs::create_directories(wow);
    // Install wrote the file to system32. Moving it leaves the archives and the recorded directory
    // as they were, so only the place of the search matters below.
    fs::rename(wine.SystemDir() / "Mirelune(DL版).ini", wow / "Mirelune(DL版).ini");

    WineLocation given{wine.Root(), wine.SystemDir(), {}};
    // The edition is complete on disk, yet with system32 as the only directory searched nothing is
    // found, not even a problem.
    EXPECT_EQ(DetectEditions(given).EditionState, 0);
    WineLocation prefix{wine.Root(), wine.SystemDir(), wow};
    Detection d = DetectEditions(prefix);
    EXPECT_EQ(d.EditionState, DownloadToPatch);
    EXPECT_TRUE(fs::equivalent(d.download.dir, dir));
}

TEST(Session, LogIsShownAtEachStep) {
    Installation inst;
    inst.Add(true, Kind::Old);
    inst.Add(false, Kind::Old);
    std::vector<std::string> pieces;
    RunStart(DetectEditions(inst.Location()),
             [&](const std::string&, const std::string& added, bool) { pieces.push_back(added); });
    // Each piece is only what was added by that call. The header arrives together with the first
    // start text, so two editions give five calls: start and end for each, then the closing text.
    const std::vector<std::string> expected = {S(LogHeader) + S(PackageStartText), S(PackageEndText),
                                               S(DownloadStartText), S(DownloadEndText), S(AllDoneText)};
    EXPECT_EQ(pieces, expected);
}

TEST(Session, FailedEditionIsReportedAndLeftAsItWas) {
    Installation inst;
    inst.Add(true, Kind::Old);
    inst.Add(false, Kind::Old);
    // Must come before the damage: the run below works from this result, in which both editions
    // are still due.
    Detection d = DetectEditions(inst.Location());
    ASSERT_EQ(d.EditionState, PackageToPatch | DownloadToPatch);
    // Damage found only by decoding: an entry of the package's data01.
    fs::path a = inst.wine.ArchivePath(inst.packageDir, 1);
    Bytes b = patchtest::ReadFile(a);
    // The byte lies in the last entry, which is entry 1 because data01 holds two tones. The file
    // length and the index stay right, and XOR with a nonzero value is sure to change the byte.
    b[b.size() - 200] ^= 0x33;
    patchtest::WriteFile(a, b);
    // Taken after the damage, so the comparison below shows what the run did and not what the test
    // did.
    auto packageBefore = inst.Files(inst.packageDir);

    // The callback may be left out; the outcome still carries the full log.
    StartOutcome o = RunStart(d, nullptr);
    EXPECT_FALSE(o.allOk);
    EXPECT_NE(o.firstFailure.find("Data01.odn: entry 1 "), std::string::npos) << o.firstFailure;
    // Data00 and Data02 could have been patched, yet they must be unchanged as well: an edition is
    // patched as a whole or not at all.
    EXPECT_EQ(inst.Files(inst.packageDir), packageBefore);
    EXPECT_NE(o.log.find("パッケージ版のパッチ作業を中止しました。ファイルは変更されていません。"), std::string::npos);
    // The package is handled first, and its failure must not keep the download edition from being
    // patched.
    EXPECT_NE(o.log.find(S(DownloadEndText)), std::string::npos);
    // The package is still offered for patching, since detection does not notice damage inside a
    // voice.
    EXPECT_EQ(DetectEditions(inst.Location()).EditionState, PackageToPatch | DownloadPatched);
}

namespace {

struct TerminalRun {
    int status;
    std::string out, err;
};

TerminalRun Terminal(const Installation& inst, std::vector<std::string> args) {
    // The program name takes the place of argv[0]. The appended --system-dir keeps the search
    // inside this test's prefix, whatever Wine setup the machine has.
    args.insert(args.begin(), "sndpatch");
    args.push_back("--system-dir");
    args.push_back(inst.wine.SystemDir().string());
    // The pointers refer to the strings in args, so args must be complete before this and stay
    // unchanged until parsing is done.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    CommandLine cmd;
    std::string error;
    // An ASSERT cannot be used here because it returns without a value, and this function has a
    // result.
    EXPECT_TRUE(ParseCommandLine(int(argv.size()), argv.data(), cmd, error)) << error;
    std::ostringstream out, err;
    int status = RunTerminal(cmd, out, err);
    return {status, out.str(), err.str()};
}

// Counts line ends, so a last line without a newline is not counted.
int Lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(Terminal, PatchesOnlyWithYesAndReportsByExitStatus) {
    Installation inst;
    inst.Add(false, Kind::Old);
    auto before = inst.Files();

    TerminalRun ask = Terminal(inst, {"--cli"});
    EXPECT_EQ(ask.status, ExitNeedsYes);
    EXPECT_EQ(ask.out, ToTerminalLines(IntroText));
    EXPECT_EQ(Lines(ask.err), 1);
    // Covers the whole prefix, installer file included: without --yes nothing at all may be
    // written.
    EXPECT_EQ(inst.Files(), before);

    TerminalRun run = Terminal(inst, {"--cli", "--yes"});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    // Intro and log are converted as one text and followed by one more newline, which the intro
    // alone does not get above.
    EXPECT_EQ(run.out, ToTerminalLines(S(IntroText) + S(LogHeader) + S(DownloadStartText) + S(DownloadEndText) +
                                       S(AllDoneText)) + "\n");
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_TRUE(run.err.empty());

    TerminalRun again = Terminal(inst, {"--cli", "--yes"});
    // Running again on a patched installation is a success, not an error, so a script may repeat
    // the command.
    EXPECT_EQ(again.status, ExitOk);
    EXPECT_EQ(again.out, ToTerminalLines(DownloadDoneText));
}

TEST(Terminal, FailuresGiveOneLineAndNonZeroStatus) {
    struct Case {
        const char* name;
        Kind package, download;
    };
    // One bad edition is enough for the failing status, even in the row where the other edition
    // can be patched.
    const Case cases[] = {
        {"nothing installed", Kind::None, Kind::None},
        {"short installer file", Kind::ShortRecord, Kind::None},
        {"damaged archive", Kind::None, Kind::DamagedArchive},
        {"damaged beside a patchable edition", Kind::DamagedArchive, Kind::Old},
        {"right size, not an archive", Kind::NotAnArchive, Kind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        inst.Add(true, c.package);
        inst.Add(false, c.download);
        TerminalRun r = Terminal(inst, {"--cli", "--yes"});
        EXPECT_EQ(r.status, ExitFailed);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("sndpatch: ", 0), 0u) << r.err;
        // Told once: the reason is not in the dialog's texts on stdout as well.
        const std::string reason = r.err.substr(10, r.err.size() - 11);
        EXPECT_EQ(r.out.find(reason), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("修整できません"), std::string::npos) << r.out;
        if (c.package == Kind::NotAnArchive) {
            // The reason has to name the archive at fault, which for this kind is the first one.
            EXPECT_NE(r.err.find("00.odn"), std::string::npos) << r.err;
        }
    }
}

TEST(Terminal, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // --system-dir takes its value from the next argument or after "=", and a missing or empty
    // value is refused. --yes is accepted only together with --cli.
    const Case cases[] = {
        {{}, true},
        {{"--cli", "--yes", "--system-dir", "/x"}, true},
        {{"--cli", "--system-dir=/x"}, true},
        {{"--help"}, true},
        {{"--version"}, true},
        {{"--system-dir"}, false},
        {{"--system-dir="}, false},
        {{"--yes"}, false},
        {{"--bogus"}, false},
        {{"extra"}, false},
    };
    for (const Case& c : cases) {
        // The parser takes pointers to writable text and the table is const, so each row is
        // copied.
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "sndpatch");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        CommandLine cmd;
        std::string error;
        bool ok = ParseCommandLine(int(argv.size()), argv.data(), cmd, error);
        EXPECT_EQ(ok, c.ok) << (c.args.empty() ? "(none)" : c.args[0]);
        // A message is set exactly when the command line is refused.
        EXPECT_EQ(error.empty(), c.ok);
    }
    CommandLine cmd;
    std::vector<std::string> args = {"sndpatch", "--cli", "--system-dir", "/some/dir"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::string error;
    ASSERT_TRUE(ParseCommandLine(4, argv.data(), cmd, error));
    EXPECT_TRUE(cmd.cli);
    EXPECT_FALSE(cmd.yes);
    EXPECT_EQ(cmd.systemDir, fs::path("/some/dir"));
}

// Where nothing was found the reader learns where it was looked for, and the help says the same.
TEST(Terminal, NotInstalledNamesWhereItLooked) {
    Installation inst;
    TerminalRun r = Terminal(inst, {"--cli"});
    EXPECT_EQ(r.status, ExitFailed);
    // On stdout stands only the fixed text; the directory searched goes to the one line on stderr.
    EXPECT_EQ(r.out, ToTerminalLines(NotInstalledText));
    EXPECT_NE(r.err.find(inst.wine.SystemDir().string()), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;

    // syswow64 is never created in this prefix, yet the text must name it along with system32.
    Detection d = DetectEditions({inst.wine.Root(), inst.wine.SystemDir(), inst.wine.DriveC() / "windows" / "syswow64"});
    const std::string shown = StartupText(d);
    EXPECT_NE(shown.find("system32"), std::string::npos) << shown;
    EXPECT_NE(shown.find("syswow64"), std::string::npos) << shown;
    EXPECT_NE(HelpText().find("syswow64"), std::string::npos);
}
