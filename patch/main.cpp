// sndpatch: the dialog by default, the terminal form with --cli.
#include <iostream>

#include "patch/core/cli.h"
#include "patch/dialog.h"

int main(int argc, char** argv) {
    sndpatch::CommandLine cmd;
    std::string error;
    // A rejected command line ends the run before the help and version tests are reached.
    if (!sndpatch::ParseCommandLine(argc, argv, cmd, error)) {
        std::cerr << "sndpatch: " << error << "\n";
        return sndpatch::ExitUsage;
    }
    // Help wins over version when both are set, and either wins over cmd.cli, because each test
    // returns.
    if (cmd.help) {
        std::cout << sndpatch::HelpText();
        return sndpatch::ExitOk;
    }
    if (cmd.version) {
        std::cout << sndpatch::VersionText();
        return sndpatch::ExitOk;
    }
    if (cmd.cli) return sndpatch::RunTerminal(cmd, std::cout, std::cerr);
    return sndpatch::RunDialog(cmd);
}
