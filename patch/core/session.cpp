/*
 * Finds out which editions are installed and in what state, words that for the user, and runs the
 * patch over those that need it. Detection condenses its findings into the bits of EditionState
 * plus a problem text per edition, and the texts, the start condition and the run all work from
 * that one result without looking at the disk again to choose. An edition with a problem gets no
 * bit, so the run passes over it.
 */
#include "patch/core/session.h"

#include <fstream>
#include <iterator>

#include "patch/core/texts.h"

namespace fs = std::filesystem;

namespace sndpatch {

// Follows one edition from installer file to install record to mapped directory to archive scan,
// and stops at the first step that fails. At most one bit is added to `state`; on failure
// `problem` says why and `state` stays as it was.
static EditionInfo DetectOne(const WineLocation& wine, Edition e, uint8_t& state) {
    EditionInfo info;
    std::error_code ec;
    std::optional<fs::path> file;
    for (const fs::path& dir : {wine.systemDir, wine.wow64SystemDir}) {
        if (dir.empty()) continue;
        file = ResolveCaseInsensitive(dir, InstallerFileName(e));
        // The first directory with a regular file wins, systemDir before wow64SystemDir. Anything
        // else of that name is dropped by the reset, so the next directory still gets its turn.
        if (file && fs::is_regular_file(*file, ec)) break;
        file.reset();
    }
    if (!file) return info;
    // Set before the file is read, so an unreadable one is reported as a problem and not as a game
    // that is not installed.
    info.installed = true;

    std::ifstream in(*file, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in) {
        // Only the record matters; a larger file is read no further.
        bytes.resize(InstallRecordSize);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A file shorter than the record leaves only the bytes really read; ParseInstallRecord
        // gets to judge that length.
        bytes.resize(static_cast<size_t>(in.gcount()));
    } else {
        info.problem = file->string() + " cannot be read";
        return info;
    }
    std::string err;
    auto record = ParseInstallRecord(bytes, err);
    if (!record) {
        info.problem = file->string() + ": " + err;
        return info;
    }
    auto dir = MapWindowsDir(wine, record->windowsDir, err);
    if (!dir) {
        info.problem = err;
        return info;
    }
    info.dir = *dir;
    EditionScan scan = ScanEdition(*dir);
    bool package = e == Edition::Package;
    switch (scan.status) {
        case EditionStatus::Unpatched: state |= package ? PackageToPatch : DownloadToPatch; break;
        case EditionStatus::Patched: state |= package ? PackagePatched : DownloadPatched; break;
        case EditionStatus::Problem: info.problem = scan.reason; break;
    }
    return info;
}

Detection DetectEditions(const WineLocation& wine) {
    Detection d;
    for (const fs::path& dir : {wine.systemDir, wine.wow64SystemDir})
        if (!dir.empty()) d.searched.push_back(dir);
    d.package = DetectOne(wine, Edition::Package, d.EditionState);
    d.download = DetectOne(wine, Edition::Download, d.EditionState);
    return d;
}

// One edition to patch is enough: state 9 (package to patch, download done) gives 9 & 3 = 1, while
// 12 (both done) gives 0.
bool CanStart(const Detection& d) { return (d.EditionState & (PackageToPatch | DownloadToPatch)) != 0; }

static std::string NotFoundText(const Detection& d) {
    std::string where;
    for (size_t i = 0; i < d.searched.size(); ++i) where += (i ? " or " : "") + d.searched[i].string();
    return std::string("no ") + InstallerFileName(Edition::Package) + " or " + InstallerFileName(Edition::Download) +
           " in " + (where.empty() ? std::string("the system directory") : where);
}

std::vector<std::string> DetectionFaults(const Detection& d) {
    std::vector<std::string> faults;
    if (!d.package.problem.empty()) faults.push_back(d.package.problem);
    if (!d.download.problem.empty()) faults.push_back(d.download.problem);
    // The folders are named only when neither installer file was found; an edition that has a
    // problem already explains itself.
    if (d.EditionState == 0 && faults.empty() && !d.package.installed && !d.download.installed)
        faults.push_back(NotFoundText(d));
    return faults;
}

std::string StartupText(const Detection& d, bool withFaults) {
    std::string problems;
    if (withFaults) {
        if (!d.package.problem.empty()) problems += EditionProblemText(true, d.package.problem);
        if (!d.download.problem.empty()) problems += EditionProblemText(false, d.download.problem);
    }
    const bool anyProblem = !d.package.problem.empty() || !d.download.problem.empty();
    // A problem rules out the "not installed" text even when `withFaults` is off; the result is
    // then empty and the caller has to tell the fault.
    if (d.EditionState == 0 && !anyProblem) {
        std::string text(NotInstalledText);
        // Whoever sees this needs to know where to put the installer files.
        if (withFaults) text += NotFoundText(d) + "\r\n";
        return text;
    }
    std::string text;
    // The intro replaces the "already done" lines: with state 9 the finished download edition is
    // not mentioned.
    if (CanStart(d)) {
        text = IntroText;
    } else {
        if (d.EditionState & PackagePatched) text += PackageDoneText;
        if (d.EditionState & DownloadPatched) text += DownloadDoneText;
    }
    return text + problems;
}

// Runs on the calling thread and calls `show` from it. A failed edition does not stop the next
// one, and the closing text is appended even after failures.
StartOutcome RunStart(const Detection& d,
                      const std::function<void(const std::string&, const std::string&, bool)>& show,
                      const PatchOptions& options) {
    StartOutcome out;
    out.log = LogHeader;
    // The header is not shown by itself; it waits here and goes out as part of the first piece
    // appended.
    std::string pending(LogHeader);
    auto append = [&](std::string_view s, bool fault) {
        out.log += s;
        pending += s;
        if (show) show(out.log, pending, fault);
        pending.clear();
    };
    struct Step {
        uint8_t bit;
        bool package;
        std::string_view start, end;
    };
    const Step steps[] = {{PackageToPatch, true, PackageStartText, PackageEndText},
                          {DownloadToPatch, false, DownloadStartText, DownloadEndText}};
    for (const Step& s : steps) {
        if (!(d.EditionState & s.bit)) continue;
        append(s.start, false);
        PatchResult r = PatchArchives((s.package ? d.package : d.download).dir, options);
        if (r.ok) {
            append(s.end, false);
        } else {
            append(PatchFailedText(s.package, r.changed, r.reason), true);
            // `allOk` is still true only at the first failure, so a second one does not overwrite
            // the reason; this test must come before the flag is cleared.
            if (out.allOk) out.firstFailure = r.reason;
            out.allOk = false;
        }
    }
    append(AllDoneText, false);
    return out;
}

}  // namespace sndpatch
