/*
 * Turns the arguments into a CommandLine and runs the terminal form, whose exit status scripts can
 * act on. Parsing only fills in fields; the choice between help, version, terminal and dialog is
 * left to the caller. The terminal run goes from locating the prefix through detection to
 * patching, and stops before patching when there is nothing to start or consent was not given.
 * Normal text goes to one stream and faults to the other, so output can be piped without mixing
 * them.
 */
#include "patch/core/cli.h"

#include <cstring>

#include "patch/core/session.h"
#include "patch/core/texts.h"

namespace sndpatch {

// On failure `cmd` keeps whatever was set before the bad argument, so callers should use it only
// after a true result. A repeated --system-dir overwrites the earlier one.
bool ParseCommandLine(int argc, char** argv, CommandLine& cmd, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--cli") {
            cmd.cli = true;
        } else if (a == "--yes" || a == "-y") {
            cmd.yes = true;
        } else if (a == "--help" || a == "-h") {
            cmd.help = true;
        } else if (a == "--version") {
            cmd.version = true;
        } else if (a == "--system-dir") {
            // The next argument is taken as the directory whatever it looks like. An empty one is
            // refused because a set but empty override would still displace the default prefix
            // lookup in LocateWine.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                error = "--system-dir needs a directory";
                return false;
            }
            cmd.systemDir = argv[++i];
        } else if (a.rfind("--system-dir=", 0) == 0) {
            std::string v = a.substr(std::strlen("--system-dir="));
            if (v.empty()) {
                error = "--system-dir needs a directory";
                return false;
            }
            cmd.systemDir = v;
        } else {
            error = "unknown option " + a + " (see --help)";
            return false;
        }
    }
    // Checked after the loop so that the order of --yes and --cli does not matter. Help and
    // version are let through, since they patch nothing.
    if (cmd.yes && !cmd.cli && !cmd.help && !cmd.version) {
        error = "--yes only goes with --cli; the dialog asks by its start button";
        return false;
    }
    return true;
}

std::string HelpText() {
    return "usage: sndpatch [--system-dir DIR]\n"
           "       sndpatch --cli [--yes] [--system-dir DIR]\n"
           "\n"
           "Rewrites the three voice archives (Snd\\data00.odn to Snd\\data02.odn) of the installed\n"
           "package and download editions into the index layout that carries each voice's decoded\n"
           "size. Installations are found through the installer files Mirelune.ini and\n"
           "Mirelune(DL版).ini in the Windows system directory of the Wine prefix ($WINEPREFIX,\n"
           "default ~/.wine): drive_c/windows/system32, then drive_c/windows/syswow64, where a\n"
           "32-bit installer's files go in a 64-bit prefix.\n"
           "\n"
           "  --cli             no window: print the dialog's texts on the terminal\n"
           "  --yes, -y         with --cli: patch what was found (without it nothing is written)\n"
           "  --system-dir DIR  read the installer files from DIR instead\n"
           "  --help, -h        this text\n"
           "  --version         the program's version\n"
           "\n"
           "Exit status of --cli: 0 nothing to do or all patched, 1 not installed or a patch\n"
           "that could not be done (nothing written), 2 bad command line, 3 patch needed but\n"
           "--yes not given.\n";
}

std::string VersionText() { return "sndpatch 0.1.0\n"; }

int RunTerminal(const CommandLine& cmd, std::ostream& out, std::ostream& err) {
    WineLocation wine = LocateWine(cmd.systemDir);
    Detection d = DetectEditions(wine);
    // The dialog's texts go to stdout; each fault is told once, on stderr.
    out << ToTerminalLines(StartupText(d, false));
    out.flush();
    const std::vector<std::string> faults = DetectionFaults(d);
    for (const std::string& f : faults) err << "sndpatch: " << f << "\n";

    // Faults count even when there is nothing to start, so a broken installation is not reported
    // as "nothing to do".
    if (!CanStart(d)) return faults.empty() ? ExitOk : ExitFailed;
    if (!cmd.yes) {
        err << "sndpatch: patch needed; run again with --yes to patch\n";
        return ExitNeedsYes;
    }
    // Fault texts are dropped here because firstFailure goes to `err` below; printing both would
    // tell the same fault twice.
    StartOutcome o = RunStart(d, [&](const std::string&, const std::string& added, bool fault) {
        if (fault) return;
        out << ToTerminalLines(added);
        out.flush();
    });
    out << "\n";
    if (!o.allOk) err << "sndpatch: " << o.firstFailure << "\n";
    // A fault found during detection keeps the status at ExitFailed even if every patch that was
    // started succeeded.
    return o.allOk && faults.empty() ? ExitOk : ExitFailed;
}

}  // namespace sndpatch
