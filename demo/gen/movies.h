#pragma once
#include <filesystem>
#include <string>

namespace gen {

// 640x480 PNG frames 0000.png ... for odntool's movie builder, one sub-folder an entry: 0000 the
// lighthouse film, 0001 the shore by day.
bool WriteFilmFrames(const std::filesystem::path& dir, int frames);
// A four-second MPEG-1 video with MP2 sound.
bool WriteLampVideo(const std::filesystem::path& file, std::string& why);

}  // namespace gen
