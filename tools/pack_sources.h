#pragma once
// What `pack` reads before it packs: the files a list file names, the entry numbers of
// numbered file names, and 640x480 PNG pictures. Each failure comes back as a one-line reason.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/kinds.h"
#include "tools/tool_io.h"

namespace tool {

// One path a line, relative to `base`; blank lines, trailing blanks and '#' lines are skipped.
std::vector<std::filesystem::path> ParseListFile(const Bytes& list, const std::filesystem::path& base);

struct NumberedFiles {
    // Entry i is files[i]; an empty path is an entry without a file (packed empty).
    std::vector<std::filesystem::path> files;
    size_t gaps = 0;
};

// `files` in name order. When every name is an entry number ("0100.txt"), each file takes the
// entry of its number; otherwise the files keep their order. False with `error` for a mix of
// numbered and other names, two files of one number, or a gap the kind cannot leave empty.
bool PlaceNumberedFiles(Kind k, const std::filesystem::path& source, const std::vector<std::filesystem::path>& files,
                        NumberedFiles& out, std::string& error);

// A 640x480 PNG as the game's bottom-up BGR buffer, with its coverage (255 without alpha) in
// the AlphaBuffer layout. Transparency is refused unless `wantAlpha`.
bool ReadPictureFile(const std::filesystem::path& p, bool wantAlpha, Bytes& bgr, Bytes& alpha, std::string& error);

}  // namespace tool
