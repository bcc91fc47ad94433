/*
 * Chooses a folder from the desktop's picture settings and writes the frame there as a PNG named
 * after the game and the time. Saving tries the pictures folder first and the home folder second,
 * converts the pixels once for both, and counts past names already taken. The locations are read
 * anew from the environment and a small settings file on each call, and only absolute paths are
 * accepted.
 */
#include "shell/screenshot.h"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "archive/format/png_io.h"

namespace fs = std::filesystem;

namespace {

std::string Home() {
    const char* h = std::getenv("HOME");
    return h && h[0] == '/' ? h : "";
}

// XDG_PICTURES_DIR as xdg-user-dirs writes it: XDG_PICTURES_DIR="$HOME/Pictures".
std::string PicturesFromUserDirs() {
    fs::path cfg;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') cfg = x;
    else if (!Home().empty()) cfg = fs::path(Home()) / ".config";
    else return "";
    std::ifstream in(cfg / "user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_PICTURES_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only a leading $HOME is replaced, by its five characters: with a home of /home/u,
        // "$HOME/Pictures" becomes "/home/u/Pictures".
        if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
        return v.empty() || v[0] != '/' ? "" : v;
    }
    return "";
}

}  // namespace

fs::path ScreenshotFolder() {
    std::string pictures;
    if (const char* x = std::getenv("XDG_PICTURES_DIR"); x && x[0] == '/') pictures = x;
    else pictures = PicturesFromUserDirs();
    if (pictures.empty()) {
        if (Home().empty()) return {};
        pictures = (fs::path(Home()) / "Pictures").string();
    }
    return fs::path(pictures) / "advplayer";
}

std::string ScreenshotName(const std::string& gameId, std::time_t when, int serial) {
    std::tm t{};
    localtime_r(&when, &t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
    std::string name = (gameId.empty() ? std::string("advplayer") : gameId) + "-" + stamp;
    if (serial > 1) name += "-" + std::to_string(serial);
    return name + ".png";
}

bool SaveScreenshot(const std::string& gameId, const uint8_t* bgrBottomUp, std::string& where) {
    std::vector<fs::path> folders;
    if (fs::path f = ScreenshotFolder(); !f.empty()) folders.push_back(f);
    if (!Home().empty()) folders.push_back(Home());
    const std::vector<uint8_t> rgb = odn::FrameBufferToRgb(bgrBottomUp);
    const std::time_t now = std::time(nullptr);
    for (const fs::path& folder : folders) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        // Decides instead of the result of create_directories, so a folder that already exists is
        // as good as a new one.
        if (!fs::is_directory(folder, ec)) continue;
        // Serial 1 adds no suffix, so the names tried are the plain one, then -2 up to -99.
        for (int serial = 1; serial < 100; ++serial) {
            const fs::path file = folder / ScreenshotName(gameId, now, serial);
            if (fs::exists(file, ec)) continue;
            if (WritePng(file.string(), 640, 480, 3, rgb.data())) {
                where = file.string();
                return true;
            }
            // A failed write is blamed on the folder, not the name, so the next folder is tried
            // rather than the next serial.
            break;
        }
    }
    where = folders.empty() ? "no home folder is known" : "cannot write to " + folders.front().string();
    return false;
}
