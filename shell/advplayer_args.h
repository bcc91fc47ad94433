#pragma once
// advplayer's command line, read apart from running the program so that every path through
// it can be exercised without a game.
#include <string>
#include <vector>

#include "shell/headless_run.h"
#include "shell/startup.h"

struct AdvPlayerArgs {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    bool headless = false;
    std::string gameDir;  // empty: the current directory
    std::string inputFile, traceFile, dumpDir, saveDir;
    HeadlessOptions headlessOptions;  // frames, seed, dump frames, scale, screen mode, text hook
    PlayerOptions player;
};

// False with a one-line reason for a bad command line. Touches no file.
bool ParseAdvPlayerArgs(const std::vector<std::string>& args, AdvPlayerArgs& out, std::string& error);
