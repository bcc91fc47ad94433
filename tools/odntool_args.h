#pragma once
// odntool's command line, read apart from running a command so that it can be exercised alone.
#include <optional>
#include <string>
#include <vector>

#include "tools/kinds.h"

namespace tool {

struct OdntoolArgs {
    enum class Action { Run, Help, Version, Movie };
    Action action = Action::Run;
    std::vector<std::string> args;       // the command and its operands
    std::vector<std::string> movieArgs;  // Movie: everything after "movie"
    std::optional<Kind> kind;            // --kind
    std::optional<Kind> packKind;        // pack: the KIND operand
    bool force = false, json = false, quiet = false, fullwidth = false;
};

// `argv` without the program name. False with the reason for a usage error (exit status 2).
bool ParseOdntoolArgs(const std::vector<std::string>& argv, OdntoolArgs& out, std::string& error);

}  // namespace tool
