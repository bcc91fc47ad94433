#pragma once
// A small game of real archives for the fuzz targets that run game code: two backgrounds, a
// sprite sheet, music, an effect, a voice, a raw frame and a menu script, all tiny. Made once per
// process in a temporary folder.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/format/rle.h"
#include "archive/format/vorbis_encode.h"
#include "archive/format/writers.h"

namespace fuzzgame {

inline void Write(const std::filesystem::path& p, const odn::Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline odn::Bytes Picture(uint8_t r, uint8_t g, uint8_t b, bool alpha) {
    std::vector<uint8_t> px(size_t(640) * 480 * (alpha ? 4 : 3));
    const size_t step = alpha ? 4 : 3;
    for (size_t i = 0, n = 0; i < px.size(); i += step, ++n) {
        const bool band = (n / 640) % 64 < 32;  // stripes, so runs and literals both occur
        px[i] = band ? r : uint8_t(r / 2);
        px[i + 1] = g;
        px[i + 2] = b;
        if (alpha) px[i + 3] = uint8_t((n % 640) < 320 ? 255 : band ? 0 : 128);
    }
    return alpha ? odn::EncodeSpriteRgba(px.data(), 640, 480) : odn::EncodeBackgroundRgb(px.data(), 640, 480);
}

inline odn::Bytes Pcm(size_t samples) {
    odn::Bytes b(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        const int16_t v = int16_t(3000 * std::sin(double(i) * 0.05));
        b[2 * i] = uint8_t(v);
        b[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return b;
}

// The scenario (data02.odn) is the fuzzed part; everything else is here.
inline std::filesystem::path Dir() {
    // Never destroyed, so the exit handler that removes the folder can still name it.
    static const std::filesystem::path* dir = new std::filesystem::path([] {
        auto d = std::filesystem::temp_directory_path() / ("adv_fuzz_game_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d / "Snd");
        odn::Bytes out;
        odn::BuildRelativeArchive({odn::Bytes{}, Picture(200, 80, 40, false), Picture(20, 90, 200, false)}, out);
        Write(d / "Data00.odn", out);
        odn::BuildAbsoluteArchive({Picture(250, 250, 250, true), Picture(10, 200, 10, true)}, out);
        Write(d / "data01.odn", out);
        odn::BuildAbsoluteArchive({Pcm(2000), Pcm(4410)}, out);
        Write(d / "data03.odn", out);
        odn::BuildAbsoluteArchive({Pcm(1000), Pcm(800)}, out);
        Write(d / "data04.odn", out);
        odn::BuildRawFrameArchive({odn::Bytes(odn::kRawFrameBytes, 0x40)}, out);
        Write(d / "data05.odn", out);
        const std::string menu = "%SetMenu(100,100,200,40,0,0,0,40,0,1);%SetRbutton(2);";
        odn::BuildScrambledArchive({odn::Bytes(menu.begin(), menu.end())}, out);
        Write(d / "data06.odn", out);
        std::vector<float> tone(4410);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(double(i) * 0.07));
        const odn::Bytes ogg = odn::EncodeVorbis(tone.data(), tone.size(), 1, 44100);
        for (const char* name : {"data00.odn", "data01.odn", "data02.odn"}) {
            odn::BuildSoundArchive({{ogg, uint32_t(tone.size() * 2)}, {ogg, uint32_t(tone.size() * 2)}}, out);
            Write(d / "Snd" / name, out);
        }
        return d;
    }());
    static const bool cleaned = [] {
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(*dir, ec); });
        return true;
    }();
    (void)cleaned;
    return *dir;
}

}  // namespace fuzzgame
