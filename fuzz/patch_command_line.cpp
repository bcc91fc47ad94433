// sndpatch's command line: refused with a reason, or options that hold together.
#include <cstdlib>

#include "fuzz/args.h"
#include "patch/core/cli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = fuzzargs::Split(data, size);
    std::vector<char*> argv = fuzzargs::Argv("sndpatch", args);
    sndpatch::CommandLine cmd;
    std::string error;
    // The count passed is one less than argv's size, leaving its last entry outside the arguments.
    if (!sndpatch::ParseCommandLine(int(argv.size() - 1), argv.data(), cmd, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // An accepted yes needs cli, help or version beside it. An absent systemDir is fine, a present
    // but empty one is not.
    if (cmd.yes && !cmd.cli && !cmd.help && !cmd.version) std::abort();
    if (cmd.systemDir && cmd.systemDir->empty()) std::abort();
    return 0;
}
