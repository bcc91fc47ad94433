#pragma once
// A game directory for the movie tests: JPEG movie files of solid-colour frames, raw and Ogg
// sound archives, on a headless platform with the renderer's buffers and the audio device.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "movie/format/jpeg_movie_file.h"
#include "platform/headless/headless.h"
#include "render/render.h"
#include "script/command_line.h"
#include "shell/game.h"
#include "sound/sound.h"

namespace movietest {

struct Rgb {
    uint8_t r, g, b;
};

inline std::vector<uint8_t> SolidJpeg(Rgb c, int w = 640, int h = 480, int quality = 90) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = c.r, rgb[i + 1] = c.g, rgb[i + 2] = c.b;
    return jpegmovie::EncodeJpeg(rgb.data(), w, h, quality);
}

// Colour of entry e, frame k: each one recognisable after a lossy round trip.
inline Rgb FrameColour(int e, int k) { return {uint8_t(20 + 25 * e), uint8_t(30 + 40 * k), uint8_t(200 - 20 * e)}; }

inline std::vector<uint8_t> MovieFile(const std::vector<int>& framesPerEntry) {
    std::vector<std::vector<std::vector<uint8_t>>> entries;
    for (size_t e = 0; e < framesPerEntry.size(); ++e) {
        entries.emplace_back();
        for (int k = 0; k < framesPerEntry[e]; ++k) entries.back().push_back(SolidJpeg(FrameColour(int(e), k)));
    }
    std::vector<uint8_t> out;
    std::string why;
    if (!jpegmovie::Write(entries, out, why)) std::abort();
    return out;
}

inline CommandLine Cmd(std::vector<int> ints, std::vector<std::string> strings = {}) {
    CommandLine c;
    for (size_t i = 0; i < ints.size() && i < 10; ++i) c.ints[i] = ints[i];
    for (size_t i = 0; i < strings.size() && i < 4; ++i)
        std::snprintf(c.strings[i], sizeof c.strings[i], "%s", strings[i].c_str());
    return c;
}

struct MovieGame {
    MovieGame() {
        char tmpl[] = "/tmp/movietest-XXXXXX";
        dir = mkdtemp(tmpl);
        hp = std::make_unique<HeadlessPlatform>(dir);
        game = std::make_unique<Game>(hp->platform);
        StartRenderer(*game);
        AudioDevice_Open(*game);
    }
    ~MovieGame() {
        game.reset();
        hp.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
        const auto p = dir / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Game& g() { return *game; }
    // The colour at picture pixel (x, y) of a bottom-up BGR buffer.
    static Rgb At(const std::vector<uint8_t>& buf, int x, int y) {
        const size_t o = (size_t(479 - y) * 640 + size_t(x)) * 3;
        return {buf[o + 2], buf[o + 1], buf[o]};
    }

    std::filesystem::path dir;
    std::unique_ptr<HeadlessPlatform> hp;
    std::unique_ptr<Game> game;
};

inline bool Near(Rgb a, Rgb b, int tolerance = 4) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace movietest
