#pragma once
// What the desktop may be asked to open for the game. Targets come from game data, so only web
// and mail addresses and existing files inside the game directory pass; everything else (other
// schemes, absolute paths, "..", names that look like options) is refused.
#include <optional>
#include <string>

#include "platform/platform.h"

// The argument to hand to the opener, or nullopt when the target is refused.
std::optional<std::string> ShellTargetFor(const FileSystem& fs, const std::string& target);
