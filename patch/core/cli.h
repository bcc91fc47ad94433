#pragma once
// The command line of sndpatch and its terminal form.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace sndpatch {

struct CommandLine {
    bool cli = false;
    bool yes = false;
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> systemDir;
};

// Exit statuses of the terminal form.
enum ExitStatus : int {
    ExitOk = 0,           // nothing to do, or everything patched
    ExitFailed = 1,       // no installation, an edition that cannot be patched, or a patch that stopped
    ExitUsage = 2,        // bad command line
    ExitNeedsYes = 3,     // there is work to do but --yes was not given
};

// False with `error` for an unknown option or a missing argument.
bool ParseCommandLine(int argc, char** argv, CommandLine& cmd, std::string& error);

std::string HelpText();
std::string VersionText();

// Runs the detection and, with --yes, the patch, printing the dialog's texts with terminal line
// ends to `out` and a one-line reason to `err` whenever the status is not ExitOk.
int RunTerminal(const CommandLine& cmd, std::ostream& out, std::ostream& err);

}  // namespace sndpatch
