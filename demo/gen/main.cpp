// The demo game's content generator: draws every picture, synthesises every sound, checks the
// scripts, and writes one source folder per archive for the packer.
//
//   demo_gen OUT_DIR SCRIPT_DIR
//
// OUT_DIR/data00 ... data06 and OUT_DIR/voice00 ... voice03 hold the entries as numbered files
// (0000.png, 0000.wav, 0000.ogg, 0000.txt); OUT_DIR/readme.txt is the game's readme.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/gen/audio.h"
#include "demo/gen/movies.h"
#include "demo/gen/pictures.h"
#include "demo/gen/script_check.h"

namespace fs = std::filesystem;
using namespace gen;

namespace {

std::string Num(int n, const char* ext) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d.%s", n, ext);
    return buf;
}

bool ReadFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool WriteFile(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary);
    out << s;
    return bool(out);
}

// The speaking voices: Shiori, Toko, Saku on the first three archives, the grandmother on the fourth.
const VoiceSpec kVoices[4] = {
    {255, 1.18f, 0.05f, 8.5f},
    {215, 1.14f, 0.10f, 7.0f},
    {165, 1.06f, 0.06f, 8.0f},
    {185, 1.08f, 0.20f, 6.0f},
};

// Copies the numbered block files of a script folder, filling the gaps below the highest
// number with empty blocks so that every block keeps its index entry.
bool CopyBlocks(const fs::path& from, const fs::path& to, bool scenario, std::vector<std::string>& errors,
                std::vector<VoiceLine>& voices) {
    std::map<int, std::string> blocks;
    for (const auto& e : fs::directory_iterator(from)) {
        if (e.path().extension() != ".txt") continue;
        std::string stem = e.path().stem().string();
        if (stem.size() != 4 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string text;
        if (!ReadFile(e.path(), text)) { errors.push_back("cannot read " + e.path().string()); continue; }
        blocks[std::stoi(stem)] = text;
    }
    if (blocks.empty()) { errors.push_back("no script blocks in " + from.string()); return false; }
    fs::create_directories(to);
    int last = blocks.rbegin()->first;
    for (int b = 0; b <= last; ++b) {
        auto it = blocks.find(b);
        std::string text = it == blocks.end() ? std::string() : it->second;
        if (scenario && it != blocks.end()) CheckBlock(b, text, errors, voices);
        if (!WriteFile(to / Num(b, "txt"), text)) errors.push_back("cannot write block " + std::to_string(b));
    }
    if (scenario) CheckSceneChanges(blocks, errors);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_gen OUT_DIR SCRIPT_DIR\n");
        return 2;
    }
    fs::path out = argv[1], scripts = argv[2];
    std::vector<std::string> errors;
    std::vector<VoiceLine> voices;

    // Scripts first: they are quick, and a mistake in them should stop the build early.
    CopyBlocks(scripts / "scenario", out / "data02", true, errors, voices);
    std::vector<VoiceLine> none;
    CopyBlocks(scripts / "menu", out / "data06", false, errors, none);
    // The option script comes from the table that also draws the option screen; it takes the
    // number after the written menu scripts.
    {
        int next = 0;
        while (fs::exists(out / "data06" / Num(next, "txt"))) ++next;
        if (next != kOptionScriptEntry)
            errors.push_back("the option script must be menu script " + std::to_string(kOptionScriptEntry) +
                             ", but the menu scripts end at " + std::to_string(next - 1));
        else if (!WriteFile(out / "data06" / Num(next, "txt"), OptionScriptText()))
            errors.push_back("cannot write the option script");
    }
    std::map<std::pair<int, int>, std::string> voiceText;
    for (const auto& v : voices) {
        if (v.archive < 0 || v.archive > 3) {
            errors.push_back("voice for character " + std::to_string(v.archive) + " has no voice archive");
            continue;
        }
        auto key = std::make_pair(v.archive, v.entry);
        if (voiceText.count(key)) {
            errors.push_back("voice " + std::to_string(v.archive) + "/" + std::to_string(v.entry) + " used twice");
        }
        voiceText[key] = v.text;
    }
    if (!errors.empty()) {
        for (const auto& e : errors) std::fprintf(stderr, "demo_gen: %s\n", e.c_str());
        return 1;
    }

    for (const char* d : {"data00", "data01", "data03", "data04", "data05"}) fs::create_directories(out / d);
    for (int v = 0; v < 4; ++v) fs::create_directories(out / ("voice0" + std::to_string(v)));

    std::atomic<int> failures{0};
    auto check = [&](bool good) { if (!good) ++failures; };
    std::vector<std::thread> workers;
    // Pictures, one thread per archive's share; the painter has no shared state.
    workers.emplace_back([&] {
        for (int i = 0; i < BgCount; ++i) check(DrawBackground(i).WritePng((out / "data00" / Num(i, "png")).string(), false));
    });
    workers.emplace_back([&] {
        for (int i = 0; i < SpCount; i += 2) check(DrawSprite(i).WritePng((out / "data01" / Num(i, "png")).string(), true));
    });
    workers.emplace_back([&] {
        for (int i = 1; i < SpCount; i += 2) check(DrawSprite(i).WritePng((out / "data01" / Num(i, "png")).string(), true));
    });
    workers.emplace_back([&] {
        // Numbers below the gallery previews that nothing uses hold an empty sheet, so that
        // every number keeps its index entry.
        const Canvas empty(kW, kH);
        for (int i = SpCount; i < SpGalleryPreview; ++i)
            check(empty.WritePng((out / "data01" / Num(i, "png")).string(), true));
        for (int k = 0; k < kGalleryCount; ++k)
            check(DrawGalleryPreview(k).WritePng((out / "data01" / Num(SpGalleryPreview + k, "png")).string(), true));
    });
    workers.emplace_back([&] {
        // Raw frames: the shore by day and by night, then the lighthouse beam's coverage.
        check(DrawBackground(BgShoreDay).WritePng((out / "data05" / Num(0, "png")).string(), false));
        check(DrawBackground(BgShoreNight).WritePng((out / "data05" / Num(1, "png")).string(), false));
        for (int k = 0; k < kBeamFrames; ++k)
            check(DrawBeamFrame(k).WritePng((out / "data05" / Num(kBeamFirstRaw + k, "png")).string(), false));
    });
    workers.emplace_back([&] {
        for (int i = 0; i < TrCount; ++i) check(WriteWav((out / "data03" / Num(i, "wav")).string(), MakeTrack(i)));
        for (int i = 0; i < SeCount; ++i) check(WriteWav((out / "data04" / Num(i, "wav")).string(), MakeEffect(i)));
    });
    for (int v = 0; v < 4; ++v) {
        workers.emplace_back([&, v] {
            int last = 0;
            for (const auto& [key, text] : voiceText)
                if (key.first == v) last = std::max(last, key.second);
            for (int e = 0; e <= last; ++e) {
                auto it = voiceText.find({v, e});
                // Entry 0 and unused numbers hold a short silence so every number is a valid voice.
                Samples s = it == voiceText.end() ? Samples(kRate / 10, 0.f)
                                                  : Speak(it->second, kVoices[v], uint32_t(v * 1000 + e));
                check(WriteOgg((out / ("voice0" + std::to_string(v)) / Num(e, "ogg")).string(), s, uint32_t(v * 1000 + e + 1)));
            }
        });
    }
    workers.emplace_back([&] { check(WriteFilmFrames(out / "movie", 24)); });
    workers.emplace_back([&] {
        std::string why;
        const bool ok = WriteLampVideo(out / "lamp.mpg", why);
        if (!ok) std::fprintf(stderr, "demo_gen: the video: %s\n", why.c_str());
        check(ok);
    });
    for (auto& w : workers) w.join();

    check(WriteFile(out / "names.txt", PlateNamesText()));
    std::string readme;
    if (ReadFile(scripts / "readme.txt", readme)) check(WriteFile(out / "readme.txt", readme));
    else ++failures;
    if (failures) {
        std::fprintf(stderr, "demo_gen: could not write every file under %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
