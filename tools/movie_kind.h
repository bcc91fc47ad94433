#pragma once
// odntool's "movie" commands: JPEG movie files, which are no .odn archives.
#include <filesystem>
#include <string>
#include <vector>

namespace tool {

extern const char kMovieHelp[];

struct MovieArgs {
    std::vector<std::string> plain;  // the movie command and its operands
    int quality = 85;
    bool force = false;  // extract: write into a folder that already holds files
};
// The arguments after "movie": a known command with its operands, or false with the reason.
bool ParseMovieArgs(const std::vector<std::string>& args, MovieArgs& out, std::string& error);
// The arguments after "movie". Exit status as odntool's.
int MovieMain(const std::vector<std::string>& args);

}  // namespace tool
