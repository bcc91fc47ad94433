#pragma once
#include "patch/core/cli.h"

namespace sndpatch {

// The patch dialog in a window of its own; returns the exit status (0 once it was closed).
int RunDialog(const CommandLine& cmd);

}  // namespace sndpatch
