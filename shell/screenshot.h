#pragma once
// F12: the picture as it is shown (without the menu bar) as a PNG in the reader's pictures folder.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

// $XDG_PICTURES_DIR (from the environment or user-dirs.dirs)/advplayer, else ~/Pictures/advplayer.
// Empty when no home is known.
std::filesystem::path ScreenshotFolder();
// "<game id>-YYYYMMDD-HHMMSS.png" in local time, "-2", "-3" ... added for more in one second.
std::string ScreenshotName(const std::string& gameId, std::time_t when, int serial);
// Writes the 640x480 bottom-up BGR picture. True with `where` the file written; false with
// `where` saying why. Falls back to the home folder when the pictures folder cannot be made.
bool SaveScreenshot(const std::string& gameId, const uint8_t* bgrBottomUp, std::string& where);
