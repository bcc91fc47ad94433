#pragma once
// odntool's "movie" commands: JPEG movie files, which are no .odn archives.
#include <filesystem>
#include <string>
#include <vector>

namespace tool {

extern const char kMovieHelp[];
// The arguments after "movie". Exit status as odntool's.
int MovieMain(const std::vector<std::string>& args);

}  // namespace tool
